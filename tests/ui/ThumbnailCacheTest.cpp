#include "ui/waveform/Waveform.h"

#include <gtest/gtest.h>

#include <thread>

using QuellanMasteringDesktop::Waveform;

// The process-wide cache keeps the reduced data of the 20 songs shown last,
// and a project reset empties it.
TEST(ThumbnailCache, KeepsTheTwentyMostRecentSongsUntilCleared)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnail thumbnail(128, formats, Waveform::sThumbnailCache);
    auto& cache = Waveform::sThumbnailCache;
    cache.clear();

    for (juce::int64 hash = 1; hash <= 21; ++hash)
    {
        cache.storeThumb(thumbnail, hash);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // distinct ages
    }
    EXPECT_FALSE(cache.loadThumb(thumbnail, 1)) << "the oldest entry goes when the 21st arrives";
    for (juce::int64 hash = 2; hash <= 21; ++hash)
        EXPECT_TRUE(cache.loadThumb(thumbnail, hash)) << hash;

    cache.clear();
    EXPECT_FALSE(cache.loadThumb(thumbnail, 21));
}
