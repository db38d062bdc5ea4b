#pragma once

#include "TimeAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// "m:ss.hh": whole minutes, two-digit seconds and hundredths, all truncated.
juce::String GetTimeStr(double seconds);

// The ruler above the waveform: ticks with their times, the loop region with
// a handle at each end. A click seeks, a drag on the ruler spans a new loop,
// a handle drag moves one end. Its Values end up bound to the transport's.
class Timeline : public juce::Component, public juce::Value::Listener
{
public:
    class LoopHandleComponent : public juce::Component
    {
    public:
        explicit LoopHandleComponent(bool start) : mStart(start) {}
        void mouseMove(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        bool IsStart() const { return mStart; }

    private:
        bool mStart;
    };

    class LoopComponent : public juce::Component
    {
    public:
        LoopComponent() { setInterceptsMouseClicks(false, false); }
        void paint(juce::Graphics& g) override;
    };

    Timeline();
    ~Timeline() override;

    // False when the range was already shown; the caller then places the
    // loop and repaints otherwise.
    bool SetVisibleRange(double start, double end) { return mVisible.Set(start, end); }
    double GetVisibleStart() const { return mVisible.start; }
    double GetVisibleEnd() const { return mVisible.end; }

    void UpdateLoopPosition();
    void DrawRuler(juce::Graphics& g);

    juce::Value& GetSeekValue() { return mSeek; }
    juce::Value& GetLoopStartValue() { return mLoopStart; }
    juce::Value& GetLoopEndValue() { return mLoopEnd; }
    juce::Value& GetLoopOnValue() { return mLoopOn; }

    LoopHandleComponent& GetStartHandle() { return mStartHandle; }
    LoopHandleComponent& GetEndHandle() { return mEndHandle; }
    LoopComponent& GetLoopRegion() { return mLoopRegion; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void valueChanged(juce::Value& value) override;

private:
    double TimeOfX(double x) const;
    double XOfTime(double t) const;

    TimeAxis::VisibleRange mVisible;
    juce::Value mSeek;
    juce::Value mLoopStart{0.0};
    juce::Value mLoopEnd{0.0};
    juce::Value mLoopOn{0.0};
    double mDragAnchor = 0.0;
    bool mDragged = false;
    LoopHandleComponent mStartHandle{true};
    LoopHandleComponent mEndHandle{false};
    LoopComponent mLoopRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Timeline)
};

// The play cursor: a line at the play position with an arrow head on top.
// Only the arrow head takes the mouse; dragging it seeks.
class Cursor : public juce::Component, public juce::Value::Listener
{
public:
    explicit Cursor(int arrowSize);
    ~Cursor() override;

    // Pixels at either side outside the time axis. Each returns false when
    // nothing changed; the caller rebuilds the arrow and repaints otherwise.
    bool SetMargins(int left, int right);
    bool SetVisibleRange(double start, double end) { return mVisible.Set(start, end); }
    double GetVisibleStart() const { return mVisible.start; }
    double GetVisibleEnd() const { return mVisible.end; }

    void UpdateArrowShape();
    const juce::Path& GetArrow() const { return mArrow; }
    // x of a position in seconds.
    int XOfPosition(double seconds) const;

    juce::Value& GetSeekValue() { return mSeek; }
    juce::Value& GetPositionValue() { return mPosition; }

    void mouseDrag(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged(juce::Value& value) override;

private:
    double AxisWidth() const;
    void RepaintUnderArrow();

    int mArrowSize;
    int mLeftMargin = 0;
    int mRightMargin = 0;
    juce::Path mArrow;
    TimeAxis::VisibleRange mVisible;
    juce::Value mSeek{0.0};
    juce::Value mPosition{0.0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cursor)
};
} // namespace QuellanMasteringDesktop
