#include "SkinWaveform.h"

#include "SkinDrawing.h"

namespace Skin
{
float FittingLegendHeight(const juce::String& text, float width, float maxHeight, bool bold)
{
    // Keys of the small size are narrower but as tall: the legend shrinks
    // instead of being squeezed or clipped, in half-point steps.
    for (float height = maxHeight; height > 6.0f; height -= 0.5f)
    {
        auto font = (bold ? GetFonts().bold : GetFonts().light).withHeight(height);
        font.setExtraKerningFactor(0.08f);
        if (font.getStringWidthFloat(text) <= width)
            return height;
    }
    return 6.0f;
}
} // namespace Skin
