#pragma once

#include "ui/lookandfeel/DialogLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The song, style and preset bar: three text buttons that name the current
// entries and open their menus. The six values are bound by the owner; the
// bar never writes them. Choices of list entries go to the listeners.
class MenuBar : public juce::Component, public juce::Value::Listener, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void MenuBarSongSelected(int index) = 0;
        virtual void MenuBarStyleSelected(int index) = 0;
        virtual void MenuBarPresetSelected(int index) = 0;
    };

    // Text only buttons in the bar's cream colour.
    class ButtonLookAndFeel : public DialogLookAndFeel
    {
    public:
        static ButtonLookAndFeel& GetInstance();

        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                            bool shouldDrawButtonAsDown) override;
    };

    static constexpr int scFirstListItemId = 1000;
    static constexpr int scMaxMenuTextLength = 60;

    static const juce::String scEmptyLabel;

    explicit MenuBar(juce::ApplicationCommandManager& commandManager);
    ~MenuBar() override;

    // Null and repeated listeners are ignored.
    void AddListener(Listener* listener);

    void resized() override;
    void valueChanged(juce::Value& value) override;
    void buttonClicked(juce::Button* button) override;

    void HandleSelectedSongChange();
    void HandleSelectedStyleChange();
    void HandleSelectedPresetChange();

    void HandleSongButton();
    void HandleStyleButton();
    void HandlePresetButton();

    void HandleSongMenuItem(int result);
    void HandleStyleMenuItem(int result);
    void HandlePresetMenuItem(int result);

    // The menus as they would open now.
    juce::PopupMenu BuildSongMenu() const;
    juce::PopupMenu BuildStyleMenu() const;
    juce::PopupMenu BuildPresetMenu() const;

    // The text a button shows for entry index of a list value: "--" unless
    // the entry exists and is not empty. Never shortened.
    static juce::String LabelFor(const juce::var& list, int index);
    // A menu entry's text: at most 60 characters, then "...".
    static juce::String ShortenForMenu(const juce::String& text);

    juce::Value& GetSongTitlesValue() noexcept { return mSongTitles; }
    juce::Value& GetSelectedSongValue() noexcept { return mSelectedSong; }
    juce::Value& GetStyleNamesValue() noexcept { return mStyleNames; }
    juce::Value& GetSelectedStyleValue() noexcept { return mSelectedStyle; }
    juce::Value& GetPresetNamesValue() noexcept { return mPresetNames; }
    juce::Value& GetSelectedPresetValue() noexcept { return mSelectedPreset; }

    juce::TextButton& GetSongButton() noexcept { return mSongButton; }
    juce::TextButton& GetStyleButton() noexcept { return mStyleButton; }
    juce::TextButton& GetPresetButton() noexcept { return mPresetButton; }

private:
    using Notify = void (Listener::*)(int);
    void CallListeners(int result, Notify notify);
    juce::PopupMenu BuildMenu(std::initializer_list<std::pair<int, const char*>> commands, const juce::var& list,
                              bool shorten) const;
    void ShowMenu(juce::PopupMenu menu, juce::TextButton& button, void (MenuBar::*handler)(int));

    juce::ApplicationCommandManager& mCommandManager;
    juce::TextButton mSongButton;
    juce::Value mSongTitles;
    juce::Value mSelectedSong;
    juce::TextButton mStyleButton;
    juce::Value mStyleNames;
    juce::Value mSelectedStyle;
    juce::TextButton mPresetButton;
    juce::Value mPresetNames;
    juce::Value mSelectedPreset;
    juce::Array<Listener*> mListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MenuBar)
};
} // namespace QuellanMasteringDesktop
