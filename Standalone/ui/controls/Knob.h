#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// A rotary control drawn from a film strip: a grid of pre-rendered cells,
// one per position, numbered row by row from the top left. It takes clicks
// only on its drawn pixels and returns to its reset value on a
// command-click (Ctrl on Linux and Windows). The value is a normalised
// position from 0 to 1. The owner sets the film fields and repaints.
class Knob : public juce::Slider
{
public:
    Knob();
    ~Knob() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

    // A snapshot of the knob grown by margin pixels on every side, with the
    // cell for the position drawn over it at (margin, margin); null without
    // a film. For flashing the knob at a new reset value.
    juce::Image GetFrameForValue(double position, int margin);

    // The cell index shown for a position: (frames - 1) x position rounded
    // to the nearest, ties to even. Out-of-range positions show the nearest
    // end and NaN shows cell 0.
    static int CellIndexFor(double position, int frameCount);
    juce::Rectangle<int> GetCellFor(double position) const;

    juce::Image mFilm;
    int mFrameWidth = 0;
    int mFrameHeight = 0;
    int mColumns = 0;
    double mResetValue = 0.0;
    int mFrameCount = 0;

private:
    bool HasFilm() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};
} // namespace QuellanMasteringDesktop
