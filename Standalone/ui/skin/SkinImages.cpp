/*
 * Turns a base name and GUI size into a resource name, then fetches that embedded image through
 * JUCE's cache.
 */
#include "SkinImages.h"

#include "GUIResolution.h"

#include <BinaryData.h>

namespace QuellanMasteringDesktop
{
namespace SkinImages
{
juce::Image Load(const juce::String& baseName, int resolution)
{
    return LoadSingle(GUIResolution::ResourceNameFor(baseName, resolution));
}

juce::Image Load(const juce::String& baseName)
{
    return Load(baseName, GUIResolution::GetInstance().GetResolution());
}

juce::Image LoadSingle(const juce::String& resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};
    // The cache is keyed by the data's address, which is fixed for embedded data, so a cached
    // image is not decoded again.
    return juce::ImageCache::getFromMemory(data, size);
}
} // namespace SkinImages
} // namespace QuellanMasteringDesktop
