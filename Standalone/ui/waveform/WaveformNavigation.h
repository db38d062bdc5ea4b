#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// The navigation bar under the waveform: a scroll bar over the whole song
// and the zoom buttons "-" and "+", on a strip that slides up while the
// mouse is over the bar and away a second after it left. Zooming and paging
// move the visible range to its target in 0.125 s; every change of the
// range reaches the listeners.
class WaveformNavigation : public juce::Component,
                           public juce::ScrollBar::Listener,
                           public juce::Button::Listener,
                           public juce::MultiTimer,
                           public juce::ChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void NavigationRangeChanged() = 0;
    };

    static constexpr double scAnimationSeconds = 0.125;
    static constexpr int scAnimationTimer = 0;
    static constexpr int scSlideOutTimer = 1;
    static constexpr int scAnimationIntervalMs = 16;
    static constexpr int scSlideOutDelayMs = 1000;
    static constexpr int scSlideInMs = 125;
    static constexpr int scSlideOutMs = 250;

    WaveformNavigation();
    ~WaveformNavigation() override;

    void AddListener(Listener* listener);
    void AnimateToRange(juce::Range<double> target);
    bool IsAnimating() const { return mAnimating; }

    juce::ScrollBar& GetScrollBar() { return mScrollBar; }
    juce::Button& GetZoomInButton() { return mZoomIn; }
    juce::Button& GetZoomOutButton() { return mZoomOut; }
    juce::Component& GetSlideStrip() { return mSlideStrip; }
    int GetSlideState() const { return mSlideState; }

    static juce::LookAndFeel& GetLookAndFeel();

    void mouseMove(const juce::MouseEvent& e) override;
    void resized() override;
    void scrollBarMoved(juce::ScrollBar* bar, double newRangeStart) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerID) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    void SlideStripTo(juce::Rectangle<int> target, int milliseconds);

    juce::Array<Listener*> mListeners;
    juce::Component mSlideStrip;
    juce::ScrollBar mScrollBar{false};
    juce::TextButton mZoomIn{"+"};
    juce::TextButton mZoomOut{"-"};
    bool mAnimating = false;
    double mAnimationStart = 0.0, mAnimationEnd = 0.0;
    double mTargetStart = 0.0, mTargetEnd = 0.0;
    double mAnimationStartMs = 0.0;
    int mHoverState = 0; // 0 unknown, 1 inside, 2 outside
    int mSlideState = 0; // 0 rest, 1 slide-in requested, 2 sliding in, 3 slide-out requested, 4 sliding out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveformNavigation)
};
} // namespace QuellanMasteringDesktop
