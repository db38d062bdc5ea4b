#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace QuellanMasteringDesktop
{
// The sample rates a song may have: the engine works at 44.1 to 96 kHz and
// the transport resamples the song to that rate; far outside this range a
// song would be resampled by factors of thousands (or hold no frame at all).
constexpr double gcMinSongSampleRate = 8000.0;
constexpr double gcMaxSongSampleRate = 384000.0;

// A reader that keeps the reason of its last failed read.
class CheckedAudioFormatReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;
    const juce::String& GetFailure() const { return mFailure; }

protected:
    juce::String mFailure;
};

// A format that decodes through a maintained, fuzzed decoding library
// (libsndfile, libmpg123) instead of the framework's own parsers, and writes
// through the framework's format of the same name. A file is read only when
// it holds what its header announces: the length comes from the data, never
// from a header alone, and a decoding error fails the read.
class CheckedAudioFormat : public juce::AudioFormat
{
public:
    // Null with whyNot empty: not a file of this format. Null with whyNot
    // set: a file of this format that is refused, and why.
    virtual CheckedAudioFormatReader* CreateCheckedReader(juce::InputStream* stream, juce::String& whyNot) = 0;

    juce::AudioFormatReader* createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;

    juce::Array<int> getPossibleSampleRates() override { return mWriter->getPossibleSampleRates(); }
    juce::Array<int> getPossibleBitDepths() override { return mWriter->getPossibleBitDepths(); }
    bool canDoStereo() override { return mWriter->canDoStereo(); }
    bool canDoMono() override { return mWriter->canDoMono(); }
    bool isCompressed() override { return mWriter->isCompressed(); }
    juce::StringArray getQualityOptions() override { return mWriter->getQualityOptions(); }
    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                             int bitsPerSample, const juce::StringPairArray& metadata,
                                             int quality) override
    {
        return mWriter->createWriterFor(stream, sampleRate, numChannels, bitsPerSample, metadata, quality);
    }

protected:
    explicit CheckedAudioFormat(std::unique_ptr<juce::AudioFormat> writer);

    std::unique_ptr<juce::AudioFormat> mWriter;
};

// WAV, AIFF, FLAC, Ogg Vorbis and MP3 under the framework's names and
// extensions, in the framework's order.
void RegisterCheckedFormats(juce::AudioFormatManager& manager);

// A reader for a file through the manager's formats for its extension, or
// null and (when a format recognised the file) the reason it was refused.
std::unique_ptr<juce::AudioFormatReader> CreateCheckedReader(juce::AudioFormatManager& manager, const juce::File& file,
                                                             juce::String& whyNot);

// Why a read of this reader failed (empty when it did not say).
juce::String ReadFailure(const juce::AudioFormatReader& reader);
} // namespace QuellanMasteringDesktop
