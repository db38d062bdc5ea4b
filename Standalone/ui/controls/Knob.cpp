/*
 * Maps the slider's value to one cell of the film and uses that cell both to draw and to decide
 * which points take the mouse, so picture and hit area change together. Painting stretches the
 * cell over the component while hit testing reads film pixels one to one, so the two line up when
 * the component has the frame's size.
 */
#include "Knob.h"

#include <cmath>

namespace QuellanMasteringDesktop
{
Knob::Knob()
{
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, true, 10, 10);
    setRange(0.0, 1.0, 0.0);
    setVelocityBasedMode(false);
    setVelocityModeParameters(1.0, 1, 0.0, false);
}

Knob::~Knob() = default;

bool Knob::HasFilm() const
{
    return mFilm.isValid() && mFrameWidth > 0 && mFrameHeight > 0 && mColumns > 0 && mFrameCount > 0;
}

// With 5 frames, 0.4 gives 1.6 and so cell 2; the tie at 0.625 gives 2.5 and also cell 2.
int Knob::CellIndexFor(double position, int frameCount)
{
    if (frameCount <= 1 || !(position > 0.0)) // NaN lands here too
        return 0;
    if (position >= 1.0)
        return frameCount - 1;
    // nearbyint rounds ties to even under the default rounding mode.
    return static_cast<int>(std::nearbyint(static_cast<double>(frameCount - 1) * position));
}

juce::Rectangle<int> Knob::GetCellFor(double position) const
{
    if (mColumns <= 0)
        return {};
    const int f = CellIndexFor(position, mFrameCount);
    // With 5 columns of 40 x 50 cells, index 7 is column 2 of row 1, at (80, 50).
    return {(f % mColumns) * mFrameWidth, (f / mColumns) * mFrameHeight, mFrameWidth, mFrameHeight};
}

void Knob::paint(juce::Graphics& g)
{
    if (!HasFilm())
        return;
    const auto cell = GetCellFor(getValue());
    g.drawImage(mFilm, 0, 0, getWidth(), getHeight(), cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight(), false);
}

bool Knob::hitTest(int x, int y)
{
    if (!HasFilm() || x < 0 || y < 0 || x >= mFrameWidth || y >= mFrameHeight)
        return false;
    const auto cell = GetCellFor(getValue());
    const int px = cell.getX() + x, py = cell.getY() + y;
    if (px >= mFilm.getWidth() || py >= mFilm.getHeight())
        return false;
    return mFilm.getPixelAt(px, py).getAlpha() != 0;
}

void Knob::mouseDown(const juce::MouseEvent& e)
{
    juce::Slider::mouseDown(e);
    if (e.mods.isCommandDown())
        setValue(mResetValue, juce::sendNotificationSync);
}

void Knob::mouseDrag(const juce::MouseEvent& e)
{
    // The base drag would move the value off the reset value that mouseDown has just set.
    if (e.mods.isCommandDown())
        return;
    juce::Slider::mouseDrag(e);
}

juce::Image Knob::GetFrameForValue(double position, int margin)
{
    if (!mFilm.isValid())
        return {};
    const auto area = getLocalBounds().expanded(margin);
    // Clipping is off, or the margin around the component would be lost. The component's origin
    // lands at (margin, margin) in the image.
    auto image = createComponentSnapshot({area.getX(), area.getY(), juce::jmax(0, area.getWidth()), juce::jmax(0, area.getHeight())},
                                         false, 1.0f);
    if (!image.isValid())
        return image;
    const auto cell = GetCellFor(position);
    juce::Graphics g(image);
    g.drawImage(mFilm, margin, margin, getWidth(), getHeight(), cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight(), false);
    return image;
}
} // namespace QuellanMasteringDesktop
