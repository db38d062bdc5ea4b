/*
 * Sets all of an image button's pictures in one call and leaves its bounds alone, so the caller
 * must size it.
 */
#include "BarImages.h"

namespace QuellanMasteringDesktop
{
namespace BarImages
{
void Apply(juce::ImageButton& button, const juce::Image& normal, const juce::Image& down, juce::Colour downOverlay)
{
    const auto none = juce::Colours::transparentBlack;
    button.setImages(false, false, false, normal, 1.0f, none, normal, 1.0f, none, down, 1.0f, downOverlay, 0.0f);
}
} // namespace BarImages
} // namespace QuellanMasteringDesktop
