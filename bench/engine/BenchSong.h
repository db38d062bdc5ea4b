/*
 * Synthesises a stereo test song in blocks of 4096 frames and writes each to disk before making
 * the next, so memory use does not grow with the song's length.
 */
#pragma once

// The song the engine's benchmarks play and export: programme-like material
// (low-passed noise and a bass tone, around -6 dBFS) as a 24-bit WAV file.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace QuellanBench
{
inline void WriteSong(const juce::File& file, double rate, double seconds)
{
    // A JUCE file stream opened on an existing file appends to it, so an old song must go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    // The writer owns the stream from here on; keeping it would delete it twice.
    stream.release();
    juce::AudioBuffer<float> block(2, 4096);
    std::uint32_t r = 1;
    float lp[2] = {0.0f, 0.0f};
    const auto frames = static_cast<juce::int64>(seconds * rate);
    // Only whole blocks are written, so the length rounds up: 10 s at 44.1 kHz becomes 108 blocks,
    // 442368 frames instead of 441000.
    for (juce::int64 done = 0; done < frames; done += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
            {
                r = r * 1664525u + 1013904223u;
                lp[c] += 0.2f * (static_cast<float>(r >> 8) / 8388608.0f - 1.0f - lp[c]);
                const double t = static_cast<double>(done + i) / rate;
                block.setSample(c, i, 0.35f * lp[c]
                                          + 0.2f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 55.0 * t)));
            }
        writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples());
    }
}
} // namespace QuellanBench
