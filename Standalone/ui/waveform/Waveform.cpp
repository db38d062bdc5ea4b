#include "Waveform.h"

namespace QuellanMasteringDesktop
{
juce::AudioThumbnailCache Waveform::sThumbnailCache{Waveform::scThumbnailCacheEntries};
} // namespace QuellanMasteringDesktop
