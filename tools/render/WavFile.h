#pragma once

#include <string>
#include <vector>

// Minimal WAV reading and writing for the render tool: PCM 16, 24 and 32 bit
// and 32-bit float, mono or stereo, plain or extensible format chunk.
namespace QuellanRender
{
struct Audio
{
    double sampleRate = 0.0;
    std::vector<float> channels[2]; // mono files fill both
};

// False with a message on anything it does not understand.
bool ReadWav(const std::string& path, Audio& audio, std::string& error);
// Writes 32-bit float stereo.
bool WriteWav(const std::string& path, const Audio& audio, std::string& error);
} // namespace QuellanRender
