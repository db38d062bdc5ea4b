#pragma once

#include "TimeAxis.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace QuellanMasteringDesktop
{
// The two channels of the current song's WAV copy, left above right, over
// the panel's visible time range. Its reduced data lives in one
// process-wide cache, shared by every view and cleared by the project model
// whenever a project is reset or saved to another folder.
class Waveform : public juce::Component, public juce::ChangeListener
{
public:
    static constexpr int scThumbnailCacheEntries = 20;
    static constexpr int scSourceSamplesPerThumbnailSample = 128;
    static juce::AudioThumbnailCache sThumbnailCache;

    explicit Waveform(juce::AudioFormatManager& formatManager);
    ~Waveform() override;

    // The file is read in the background; the view shows the whole file.
    void OpenFile(const juce::String& path);
    juce::AudioThumbnail& GetThumbnail() { return mThumbnail; }

    // False when the range was already shown; the caller repaints otherwise.
    bool SetVisibleRange(double start, double end) { return mVisible.Set(start, end); }
    double GetVisibleStart() const { return mVisible.start; }
    double GetVisibleEnd() const { return mVisible.end; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    void DrawChannel(juce::Graphics& g, int channel, juce::Rectangle<int> rim, juce::Rectangle<int> area);

    juce::AudioThumbnail mThumbnail;
    TimeAxis::VisibleRange mVisible;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Waveform)
};
} // namespace QuellanMasteringDesktop
