#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// Scrambler state while encoding: the mask bytes and the next position.
class DataCrypt
{
public:
    DataCrypt();
    virtual ~DataCrypt();

    // XORs each byte with the next mask byte, cycling through the mask.
    void Apply(std::string& bytes);

private:
    std::vector<std::uint8_t> mMask;
    std::uint32_t mPosition = 0;
};

namespace QuellanMasteringDesktop
{
// Storage form of the project, song and presets files: a fixed marker, then
// the JSON text XORed with a repeating mask. This is obfuscation only; it
// keeps casual editors out of the files and protects nothing. Plain JSON
// without the marker is read unchanged.
class Crypt
{
public:
    Crypt() = delete;

    // Both are settings of the build, the same for writing and reading.
    static const std::string scHeader;    // 32 hexadecimal digits
    static const std::string scCryptMask; // 32 characters whose codes are the mask bytes

    // Files larger than this are refused rather than read into memory.
    static constexpr std::int64_t scMaxDecodedBytes = 64 * 1024 * 1024;

    static void Encode(juce::OutputStream* stream, const juce::var& value);
    static void Encode(std::string& text);

    // Void for a null stream, an oversized or empty input, or text that is
    // not JSON.
    static juce::var Decode(juce::InputStream* stream);
    static void Decode(std::string& text);
};
} // namespace QuellanMasteringDesktop
