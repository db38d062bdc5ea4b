#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace QuellanMasteringDesktop
{
// An image button with numbered states: it shows the image of the state
// whose number is its value, and a click opens a menu of every state's
// picture from which the user picks the next one.
class MultipleStatesButton : public juce::Component, public juce::Button::Listener, public juce::Value::Listener
{
public:
    struct ButtonState
    {
        int id = 0; // above 0
        juce::Image image;
    };

    // Pictures only, on the dark menu panel.
    class PopupLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        PopupLookAndFeel();
        static PopupLookAndFeel& GetInstance();

        void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                               const juce::String& shortcutKeyText, const juce::Drawable* icon,
                               const juce::Colour* textColour) override;
        int getMenuWindowFlags() override;
    };

    enum Placement
    {
        scPlacementDefault = 0,
        scPlacementAbove = 1,
        scPlacementBelow = 2
    };

    MultipleStatesButton();
    ~MultipleStatesButton() override;

    // False for an id below 1 or a null image. A repeated id is kept; the
    // first state with an id wins.
    bool AddState(int id, const juce::Image& image);

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void valueChanged(juce::Value& value) override;

    void HandleStatesPopover();
    void RefreshCurrentStateButton();

    // The state menu as it would open now; its screen area is left to the
    // caller.
    juce::PopupMenu BuildStatesMenu(juce::PopupMenu::Options& options);
    // Where the menu opens for the placement: a strip from the top of the
    // screen down to the top of the menu; empty for the framework's choice.
    juce::Rectangle<int> MenuScreenArea() const;

    juce::Value& GetValue() noexcept { return mValue; }
    juce::ImageButton& GetCurrentStateButton() noexcept { return mCurrentStateButton; }

    std::vector<ButtonState> mStates;
    int mPopupPlacement = scPlacementDefault;

private:
    juce::Value mValue;
    juce::ImageButton mCurrentStateButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultipleStatesButton)
};

// One picture of the state menu; a click on it chooses its state.
class StateButton : public juce::PopupMenu::CustomComponent, public juce::Button::Listener
{
public:
    StateButton(juce::Image& image, int width, int height, int margin);
    ~StateButton() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;
    void buttonClicked(juce::Button* button) override;

    juce::ImageButton& GetImageButton() noexcept { return mImageButton; }

private:
    juce::ImageButton mImageButton;
    int mMargin = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StateButton)
};
} // namespace QuellanMasteringDesktop
