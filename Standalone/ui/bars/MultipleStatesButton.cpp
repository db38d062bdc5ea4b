/*
 * Shows the picture of the current state on a button and offers the other states as pictures in a
 * popup menu. mStates maps positive ids to images and mValue holds the current id. A click builds
 * one StateButton per state and waits for the menu; the chosen id is written to mValue, whose
 * change notification then swaps the picture. Outside changes to mValue take the same path, so the
 * button and anything bound to the value stay in step.
 */
#include "MultipleStatesButton.h"

#include "ui/app/StaticData.h"
#include "ui/bars/BarImages.h"

namespace QuellanMasteringDesktop
{
namespace
{
juce::Rectangle<float> Panel(int width, int height)
{
    // The half-pixel offset centres a one-pixel outline on whole pixels: a width of 100 gives
    // edges at 0.5 and 99.5. The lower limit of 0 keeps tiny sizes from turning negative.
    return {0.5f, 0.5f, static_cast<float>(juce::jmax(0, width - 1)), static_cast<float>(juce::jmax(0, height - 1))};
}
} // namespace

//==============================================================================
MultipleStatesButton::PopupLookAndFeel::PopupLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, scMenuBackgroundColour);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, scMenuHighlightedBackgroundColour);
}

MultipleStatesButton::PopupLookAndFeel& MultipleStatesButton::PopupLookAndFeel::GetInstance()
{
    static PopupLookAndFeel sInstance;
    return sInstance;
}

void MultipleStatesButton::PopupLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto panel = Panel(width, height);
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(panel, 5.0f);
    g.setColour(scMenuBackgroundColour.withAlpha(0.5f));
    g.drawRoundedRectangle(panel, 5.0f, 1.0f);
}

void MultipleStatesButton::PopupLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                               bool, bool isActive, bool isHighlighted, bool, bool,
                                                               const juce::String&, const juce::String&,
                                                               const juce::Drawable* icon, const juce::Colour*)
{
    // Only the icon and the highlight outline are drawn, with no text, tick or shortcut. Custom
    // items such as StateButton paint themselves and do not pass through here.
    const auto inner = area.reduced(1);
    juce::Graphics::ScopedSaveState state(g);
    if (!isActive)
        g.setOpacity(0.3f);
    if (icon != nullptr)
        icon->drawWithin(g, inner.toFloat(),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.drawRoundedRectangle(inner.reduced(1).toFloat(), 5.0f, 1.0f);
    }
}

int MultipleStatesButton::PopupLookAndFeel::getMenuWindowFlags()
{
    // Without a semi-transparent window the corners outside the rounded panel could not show what
    // lies behind.
    return juce::ComponentPeer::windowIsSemiTransparent;
}

//==============================================================================
MultipleStatesButton::MultipleStatesButton()
{
    // No state can have id 0, so the button stays without a picture until the value matches an
    // added state.
    mValue = 0;
    mCurrentStateButton.setWantsKeyboardFocus(false);
    mCurrentStateButton.addListener(this);
    addAndMakeVisible(mCurrentStateButton);
    mValue.addListener(this);
}

MultipleStatesButton::~MultipleStatesButton()
{
    mValue.removeListener(this);
    mCurrentStateButton.removeListener(this);
}

bool MultipleStatesButton::AddState(int id, const juce::Image& image)
{
    // A menu reports 0 when it is dismissed, so 0 cannot serve as a state id, and
    // HandleStatesPopover accepts positive results only.
    if (id <= 0 || !image.isValid())
        return false;
    // Ids are not checked for repeats; the first entry with a matching id supplies the button's
    // picture.
    mStates.push_back({id, image});
    RefreshCurrentStateButton();
    return true;
}

void MultipleStatesButton::resized()
{
    mCurrentStateButton.setBounds(getLocalBounds());
}

void MultipleStatesButton::buttonClicked(juce::Button* button)
{
    if (button == &mCurrentStateButton)
        HandleStatesPopover();
}

void MultipleStatesButton::valueChanged(juce::Value& value)
{
    if (value.refersToSameSourceAs(mValue))
        RefreshCurrentStateButton();
}

void MultipleStatesButton::RefreshCurrentStateButton()
{
    if (mStates.empty())
        return;
    const int current = static_cast<int>(mValue.getValue());
    // If no id matches, the loop ends without a change and the previous picture stays.
    for (const auto& state : mStates)
    {
        if (state.id == current)
        {
            BarImages::Apply(mCurrentStateButton, state.image, state.image);
            return;
        }
    }
}

juce::PopupMenu MultipleStatesButton::BuildStatesMenu(juce::PopupMenu::Options& options)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&PopupLookAndFeel::GetInstance());
    int widest = 0, tallest = 0;
    for (auto& state : mStates)
    {
        // The item is built from this button's size: 100 x 31 gives an item of 97 x 31 and, inside
        // the margin of 1, a picture area of 95 x 29.
        menu.addCustomItem(state.id, std::make_unique<StateButton>(state.image, getWidth() - 3, getHeight(), 1),
                           nullptr);
        widest = juce::jmax(widest, state.image.getWidth());
        tallest = juce::jmax(tallest, state.image.getHeight());
    }
    options = juce::PopupMenu::Options()
                  .withTargetComponent(&mCurrentStateButton)
                  .withMinimumWidth(widest)
                  .withMaximumNumColumns(1)
                  .withStandardItemHeight(tallest);
    return menu;
}

juce::Rectangle<int> MultipleStatesButton::MenuScreenArea() const
{
    const auto screen = getScreenBounds();
    int y = 0;
    if (mPopupPlacement == scPlacementAbove)
        y = screen.getY() - static_cast<int>(mStates.size()) * getHeight() - 4;
    else if (mPopupPlacement == scPlacementBelow)
        y = screen.getY() + getHeight();
    else
        return {};
    if (y <= 0 || getWidth() <= 0)
        return {};
    // The strip runs from the top of the screen down to y, as JUCE opens a menu below its target
    // area when there is room. The menu thus starts at y, not at the button's edge.
    return {screen.getX(), 0, getWidth(), y};
}

void MultipleStatesButton::HandleStatesPopover()
{
    if (mStates.empty())
        return;
    juce::PopupMenu::Options options;
    auto menu = BuildStatesMenu(options);
    const auto area = MenuScreenArea();
    // An empty area means no usable placement, and the menu keeps the button itself as its target.
    if (!area.isEmpty())
        options = options.withTargetScreenArea(area);
    // This call blocks in a modal loop until the menu closes, so it needs a JUCE build that
    // permits modal loops.
    const int result = menu.showMenu(options);
    // The menu had the focus: it goes back to the window's content (this
    // button takes none), so the shortcuts work again.
    if (isShowing())
        grabKeyboardFocus();
    if (result > 0)
        mValue = result;
}

//==============================================================================
StateButton::StateButton(juce::Image& image, int width, int height, int margin)
    : juce::PopupMenu::CustomComponent(false), mMargin(margin)
{
    mImageButton.setWantsKeyboardFocus(false);
    mImageButton.addListener(this);
    addAndMakeVisible(mImageButton);
    // setSize calls resized(), which reads mMargin, so the margin is set in the initialiser list.
    setSize(width, height);
    const auto none = juce::Colours::transparentBlack;
    // The picture is scaled to the button with its proportions kept, and a press darkens it with
    // black at 30 percent.
    mImageButton.setImages(false, true, true, image, 1.0f, none, image, 1.0f, none, image, 1.0f,
                           juce::Colours::black.withMultipliedAlpha(0.3f), 0.0f);
}

StateButton::~StateButton()
{
    mImageButton.removeListener(this);
}

void StateButton::paint(juce::Graphics& g)
{
    if (!isItemHighlighted())
        return;
    // The colour comes from the PopupLookAndFeel given to the menu. The margin of 1 leaves the
    // picture clear of the outline's straight edges.
    g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
    g.drawRoundedRectangle(Panel(getWidth(), getHeight()), 5.0f, 1.0f);
}

void StateButton::resized()
{
    mImageButton.setBounds(mMargin, mMargin, getWidth() - 2 * mMargin, getHeight() - 2 * mMargin);
}

void StateButton::getIdealSize(int& idealWidth, int& idealHeight)
{
    idealWidth = getWidth();
    idealHeight = getHeight();
}

void StateButton::buttonClicked(juce::Button* button)
{
    if (button == &mImageButton)
        triggerMenuItem();
}
} // namespace QuellanMasteringDesktop
