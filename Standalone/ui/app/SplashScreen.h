#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The information dialog's content: logos, version, the About text and the
// link to the maker's site. A click anywhere but on the link closes it.
class SplashScreenPanel : public juce::Component
{
public:
    SplashScreenPanel();
    ~SplashScreenPanel() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    static juce::String GetVersionText();
    static juce::String GetAboutText();

    juce::HyperlinkButton& GetLink() noexcept { return mLink; }

private:
    juce::Image mProductLogo;
    juce::Image mMakerLogo;
    juce::HyperlinkButton mLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplashScreenPanel)
};

// The information dialog: a window titled "Info" that the main window's
// content shows inside its own area and deletes when told it was closed.
class SplashScreenWindow : public juce::DocumentWindow, public juce::ActionBroadcaster
{
public:
    class Listener
    {
    public:
        // The listener may delete the window during this call.
        virtual void SplashScreenWindowClosed() = 0;

    protected:
        ~Listener() = default;
    };

    SplashScreenWindow();
    ~SplashScreenWindow() override;

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;

    void AddListener(Listener* listener);

    SplashScreenPanel* GetPanel() const noexcept { return mPanel; }

private:
    SplashScreenPanel* mPanel = nullptr; // owned as the content component
    juce::Array<Listener*> mListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplashScreenWindow)
};
} // namespace QuellanMasteringDesktop
