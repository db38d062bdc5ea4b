/*
 * Draws an image turned by the angle in mAngle and lets a vertical drag change that angle. Drags,
 * clamping and outside writes all meet in that one Value, whose listener callback asks for a
 * repaint.
 */
#include "KnobMarkings.h"

#include <cmath>

namespace QuellanMasteringDesktop
{
KnobMarkings::KnobMarkings() { mAngle.addListener(this); }

KnobMarkings::~KnobMarkings() { mAngle.removeListener(this); }

float KnobMarkings::GetAngle() const
{
    const auto angle = static_cast<float>(mAngle.getValue());
    return std::isfinite(angle) ? angle : 0.0f;
}

void KnobMarkings::SetImage(juce::Image image)
{
    mRingImage = std::move(image);
    repaint();
}

void KnobMarkings::ClampAngle()
{
    // With a range of -150 to 150, an angle of 170 is written back to mAngle as 150.
    if (mRotationRange.getStart() != mRotationRange.getEnd())
        mAngle = static_cast<double>(mRotationRange.clipValue(GetAngle()));
}

void KnobMarkings::SetRotationRange(juce::Range<float> const& range)
{
    mRotationRange = range;
    ClampAngle();
}

void KnobMarkings::paint(juce::Graphics& g)
{
    if (!mRingImage.isValid())
        return;
    // 3.1415 on purpose, so that stored ring angles keep their look.
    const float radians = GetAngle() * 3.1415f / 180.0f;
    g.drawImageTransformed(mRingImage,
                           juce::AffineTransform::rotation(radians, static_cast<float>(getWidth()) * 0.5f,
                                                           static_cast<float>(getHeight()) * 0.5f),
                           false);
}

void KnobMarkings::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::mouseDown(e);
    mDragStartAngle = GetAngle();
}

void KnobMarkings::mouseDrag(const juce::MouseEvent& e)
{
    // Counted from the angle at mouse down, so clamping adds no drift: from 30, dragging up 20
    // pixels gives 30 + 20 = 50.
    mAngle = static_cast<double>(mDragStartAngle - static_cast<float>(e.getDistanceFromDragStartY()));
    ClampAngle();
    repaint();
}

bool KnobMarkings::hitTest(int x, int y)
{
    juce::Path ellipse;
    ellipse.addEllipse(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    return ellipse.contains(static_cast<float>(x), static_cast<float>(y));
}

void KnobMarkings::valueChanged(juce::Value& value)
{
    // The callback receives a temporary Value, so the sources are compared, not the addresses.
    if (value.refersToSameSourceAs(mAngle))
        repaint();
}
} // namespace QuellanMasteringDesktop
