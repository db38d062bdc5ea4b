/*
 * Keeps three button labels in step with bound values and turns menu choices into listener calls.
 * A change of a list or of its selected index reaches valueChanged, which rebuilds the label
 * concerned. A click builds a fresh menu from the current list and shows it asynchronously; its
 * result comes back through a per-menu handler to CallListeners. Command items and list entries
 * share one range of result numbers, divided at scFirstListItemId.
 */
#include "MenuBar.h"

#include "ui/skin/GUIResolution.h"
#include "ui/bars/ModalCallbackFunc.h"
#include "ui/bars/PopupMenuLookAndFeel.h"
#include "ui/commands/PresetsCommandTarget.h"
#include "ui/commands/ProjectCommandTarget.h"

namespace QuellanMasteringDesktop
{
const juce::String MenuBar::scEmptyLabel = "--";

//==============================================================================
MenuBar::ButtonLookAndFeel& MenuBar::ButtonLookAndFeel::GetInstance()
{
    static ButtonLookAndFeel sInstance;
    return sInstance;
}

// Left empty so that only the text is drawn.
void MenuBar::ButtonLookAndFeel::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

juce::Font MenuBar::ButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    // The font follows the GUI size, and the button height passed in is ignored.
    const bool small = GUIResolution::GetInstance().GetResolution() == GUIResolution::scSmall;
    return getGlobalFont(false).withHeight(small ? 14.6f : 17.0f);
}

void MenuBar::ButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(button.findColour(colourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    const int w = button.getWidth();
    const int h = button.getHeight();
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(w, h) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    // For a 240 x 25 button in the small GUI, cornerSize is 12 and fontHeight is round(14.6 * 0.6)
    // = 9, so each unconnected side is indented by min(9, 2 + 12 / 2) = 8 and 224 pixels remain
    // for the text.
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - leftIndent - rightIndent;
    // The last argument forbids squeezing the glyphs, so a name that is too long for the one line
    // is cut with an ellipsis.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, h - yIndent * 2,
                         juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
MenuBar::MenuBar(juce::ApplicationCommandManager& commandManager) : mCommandManager(commandManager)
{
    static const juce::Colour scLabelColor(255, 241, 200);
    for (auto* button : {&mSongButton, &mStyleButton, &mPresetButton})
    {
        button->setButtonText(scEmptyLabel);
        button->setColour(juce::TextButton::textColourOffId, scLabelColor);
        button->setColour(juce::TextButton::textColourOnId, scLabelColor);
        button->setLookAndFeel(&ButtonLookAndFeel::GetInstance());
        button->setWantsKeyboardFocus(false);
        button->addListener(this);
        addAndMakeVisible(button);
    }
    HandleSelectedSongChange();
    // The listeners belong to these Value members, so they survive when the owner points a member
    // at another source, and that rebinding itself triggers valueChanged.
    for (auto* value : {&mSongTitles, &mSelectedSong, &mStyleNames, &mSelectedStyle, &mPresetNames, &mSelectedPreset})
        value->addListener(this);
}

MenuBar::~MenuBar()
{
    for (auto* button : {&mSongButton, &mStyleButton, &mPresetButton})
    {
        // The values need no such step: they are members and detach from their sources when
        // destroyed.
        button->removeListener(this);
        button->setLookAndFeel(nullptr);
    }
}

void MenuBar::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

void MenuBar::resized()
{
    const bool small = GUIResolution::GetInstance().GetResolution() == GUIResolution::scSmall;
    if (small)
    {
        mSongButton.setBounds(48, 3, 240, 25);
        mStyleButton.setBounds(343, 3, 240, 25);
        mPresetButton.setBounds(638, 3, 240, 25);
    }
    else
    {
        mSongButton.setBounds(56, 3, 279, 29);
        mStyleButton.setBounds(399, 3, 279, 29);
        mPresetButton.setBounds(743, 3, 279, 29);
    }
}

void MenuBar::valueChanged(juce::Value& value)
{
    // JUCE passes a temporary copy of the Value, so comparing addresses would never match; the
    // sources are compared instead.
    if (value.refersToSameSourceAs(mSongTitles) || value.refersToSameSourceAs(mSelectedSong))
        HandleSelectedSongChange();
    else if (value.refersToSameSourceAs(mStyleNames) || value.refersToSameSourceAs(mSelectedStyle))
        HandleSelectedStyleChange();
    else if (value.refersToSameSourceAs(mPresetNames) || value.refersToSameSourceAs(mSelectedPreset))
        HandleSelectedPresetChange();
}

juce::String MenuBar::LabelFor(const juce::var& list, int index)
{
    // An unbound value is no array and ends here as well, which is why a new bar shows "--" on its
    // buttons.
    if (index < 0 || !list.isArray() || list.size() < 1)
        return scEmptyLabel;
    // var's own index operator does not check the bounds.
    const auto text = index < list.size() ? list[index].toString() : juce::String();
    return text.isEmpty() ? scEmptyLabel : text;
}

juce::String MenuBar::ShortenForMenu(const juce::String& text)
{
    if (text.length() <= scMaxMenuTextLength)
        return text;
    // The dots come on top of the limit: 60 characters pass unchanged, while 61 become 60 plus
    // three dots.
    return text.substring(0, scMaxMenuTextLength) + "...";
}

void MenuBar::HandleSelectedSongChange()
{
    // List and index are both read afresh, so the owner may update them in either order and the
    // label is right after the second change.
    mSongButton.setButtonText(LabelFor(mSongTitles.getValue(), static_cast<int>(mSelectedSong.getValue())));
}

void MenuBar::HandleSelectedStyleChange()
{
    mStyleButton.setButtonText(LabelFor(mStyleNames.getValue(), static_cast<int>(mSelectedStyle.getValue())));
}

void MenuBar::HandleSelectedPresetChange()
{
    mPresetButton.setButtonText(LabelFor(mPresetNames.getValue(), static_cast<int>(mSelectedPreset.getValue())));
}

void MenuBar::buttonClicked(juce::Button* button)
{
    if (button == &mSongButton)
        HandleSongButton();
    else if (button == &mStyleButton)
        HandleStyleButton();
    else if (button == &mPresetButton)
        HandlePresetButton();
}

juce::PopupMenu MenuBar::BuildMenu(std::initializer_list<std::pair<int, const char*>> commands, const juce::var& list,
                                   bool shorten) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&PopupMenuLookAndFeel::GetInstance());
    // JUCE takes the enabled state from the command manager and leaves out a command that is not
    // registered there.
    for (const auto& [id, text] : commands)
        menu.addCommandItem(&mCommandManager, id, text);
    // A value that is not an array counts as an empty list, leaving the commands without a
    // separator.
    const int count = list.isArray() ? list.size() : 0;
    if (count > 0 && commands.size() > 0)
        menu.addSeparator();
    for (int i = 0; i < count; ++i)
    {
        const auto text = list[i].toString();
        // The position is coded into the result: entry 2 gets id 1002, and CallListeners subtracts
        // the 1000 again. The index therefore refers to the list as it was when the menu was
        // built.
        menu.addItem(scFirstListItemId + i, shorten ? ShortenForMenu(text) : text, true, false);
    }
    return menu;
}

juce::PopupMenu MenuBar::BuildSongMenu() const
{
    return BuildMenu({{ProjectCommandTarget::scAddSongCommand, "Add..."}, {ProjectCommandTarget::scRemoveSongCommand, "Delete"}},
                     mSongTitles.getValue(), true);
}

juce::PopupMenu MenuBar::BuildStyleMenu() const
{
    // With no commands and no styles the menu is empty, and JUCE then opens no window.
    return BuildMenu({}, mStyleNames.getValue(), false);
}

juce::PopupMenu MenuBar::BuildPresetMenu() const
{
    return BuildMenu({{PresetsCommandTarget::scSavePresetCommand, "Save"},
                      {PresetsCommandTarget::scSavePresetAsCommand, "Save As..."},
                      {PresetsCommandTarget::scDeletePresetCommand, "Delete"},
                      {PresetsCommandTarget::scRenamePresetCommand, "Rename..."}},
                     mPresetNames.getValue(), true);
}

void MenuBar::ShowMenu(juce::PopupMenu menu, juce::TextButton& button, void (MenuBar::*handler)(int))
{
    // The call returns at once and JUCE takes ownership of the callback object. One column makes a
    // long list scroll instead of spreading sideways.
    menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&button).withMinimumWidth(button.getWidth()).withMaximumNumColumns(1),
        new ModalCallbackFunc<MenuBar>(this, handler));
}

void MenuBar::HandleSongButton() { ShowMenu(BuildSongMenu(), mSongButton, &MenuBar::HandleSongMenuItem); }
void MenuBar::HandleStyleButton() { ShowMenu(BuildStyleMenu(), mStyleButton, &MenuBar::HandleStyleMenuItem); }
void MenuBar::HandlePresetButton() { ShowMenu(BuildPresetMenu(), mPresetButton, &MenuBar::HandlePresetMenuItem); }

void MenuBar::CallListeners(int result, Notify notify)
{
    // The menu had the focus: it goes back to the window's content (the bar
    // takes none), so the shortcuts work again, whatever the menu's result.
    if (isShowing())
        grabKeyboardFocus();
    // This drops 0, the result of a dismissed menu, and command ids, which JUCE has the command
    // manager carry out. Command ids must therefore stay below scFirstListItemId, or they would be
    // reported as list entries.
    if (result < scFirstListItemId)
        return;
    // A listener may change the list while it is called.
    for (int i = mListeners.size(); --i >= 0;)
    {
        // If the list has shrunk, the index is pulled back to its new end; an emptied list gives
        // -1 and stops the loop. The list is read again between calls, so a listener must leave
        // the bar alive.
        i = juce::jmin(i, mListeners.size() - 1);
        if (i < 0)
            break;
        (mListeners.getUnchecked(i)->*notify)(result - scFirstListItemId);
    }
}

void MenuBar::HandleSongMenuItem(int result) { CallListeners(result, &Listener::MenuBarSongSelected); }
void MenuBar::HandleStyleMenuItem(int result) { CallListeners(result, &Listener::MenuBarStyleSelected); }
void MenuBar::HandlePresetMenuItem(int result) { CallListeners(result, &Listener::MenuBarPresetSelected); }
} // namespace QuellanMasteringDesktop
