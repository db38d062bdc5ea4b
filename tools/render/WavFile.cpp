/*
 * Converts between WAV files and two channels of float samples. Reading loads the whole file,
 * walks its chunks to find the format and the samples, checks the format and only then fills the
 * Audio, so a refused file leaves it unchanged. Writing builds the complete file in memory and
 * stores it in one go. Both go through small helpers that handle little-endian numbers byte by
 * byte, whatever the byte order of the machine.
 */
#include "WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace QuellanRender
{
namespace
{
// Lowest byte first: 44 AC 00 00 gives 0xAC44, which is 44100. Reading single bytes also works at
// addresses that are not aligned.
std::uint32_t U32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

void Put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void Put16(std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
} // namespace

bool ReadWav(const std::string& path, Audio& audio, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size test comes first so that the comparisons stay inside the buffer.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF/WAVE file";
        return false;
    }

    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    // A full chunk header must be left, which also keeps the subtraction for available from
    // wrapping below zero.
    while (pos + 8 <= bytes.size())
    {
        const unsigned char* chunk = bytes.data() + pos;
        const std::size_t size = U32(chunk + 4);
        const std::size_t available = bytes.size() - pos - 8;
        const std::size_t body = size <= available ? size : available; // a truncated last chunk is read as far as it goes
        // 16 bytes of body cover the fields up to chunk + 23; the sub-format needs 26, as it is
        // read at chunk + 32 and 33.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && body >= 16)
        {
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == kFormatExtensible && body >= 26)
                format = U16(chunk + 32); // first two bytes of the sub-format GUID
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // Only noted here and decoded after the loop, so the format chunk may come after the
            // data. The pointer stays valid because bytes is never changed.
            data = chunk + 8;
            dataSize = body;
        }
        // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
        pos += 8 + body + (body & 1);
    }

    // The channel count is still 0 if no usable format chunk was found.
    if (!data || channels == 0)
    {
        error = "no format or data chunk";
        return false;
    }
    if (channels > 2)
    {
        error = "only mono and stereo files are rendered";
        return false;
    }
    const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == kFormatFloat && bits == 32;
    if (!pcm && !ieee)
    {
        error = "unsupported sample format";
        return false;
    }
    if (rate < 8000 || rate > 384000)
    {
        error = "unsupported sample rate";
        return false;
    }

    const std::size_t bytesPerSample = bits / 8;
    // The checks above rule out a zero divisor. The division drops an incomplete last frame: 10
    // bytes of 16-bit stereo give 2 frames.
    const std::size_t frames = dataSize / (bytesPerSample * channels);
    audio.sampleRate = rate;
    for (auto& c : audio.channels)
        c.assign(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
        {
            const unsigned char* p = data + (i * channels + c) * bytesPerSample;
            float v = 0.0f;
            // Integers are divided by their negative full scale, so 16-bit -32768 becomes -1.0 and
            // 32767 about 0.99997. The 24-bit bytes are placed in the top of the word so that the
            // shift down by 8 extends the sign: FF FF FF becomes -1. 32-bit values are scaled as
            // double and rounded to float once.
            if (ieee)
            {
                const std::uint32_t u = U32(p);
                std::memcpy(&v, &u, 4);
            }
            else if (bits == 16)
                v = float(std::int16_t(U16(p))) / 32768.0f;
            else if (bits == 24)
                v = float(std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24) >> 8)
                    / 8388608.0f;
            else
                v = float(double(std::int32_t(U32(p))) / 2147483648.0);
            audio.channels[c][i] = v;
        }
    if (channels == 1)
        audio.channels[1] = audio.channels[0];
    return true;
}

bool WriteWav(const std::string& path, const Audio& audio, std::string& error)
{
    // Both channels must be equally long, as the first alone sets the frame count.
    const std::size_t frames = audio.channels[0].size();
    const std::uint32_t dataSize = std::uint32_t(frames * 2 * 4);
    std::vector<unsigned char> out;
    out.reserve(44 + dataSize);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes, hence 36 of the 44 header bytes plus the samples.
    Put32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, kFormatFloat);
    Put16(out, 2);
    Put32(out, std::uint32_t(audio.sampleRate));
    // Bytes per second: a frame is two channels of 4 bytes, the 8 written next as the block size.
    Put32(out, std::uint32_t(audio.sampleRate) * 8);
    Put16(out, 8);
    Put16(out, 32);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataSize);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            std::uint32_t u;
            std::memcpy(&u, &audio.channels[c][i], 4);
            Put32(out, u);
        }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // Writing to a stream that did not open fails too, so this one test covers both cases.
    if (!file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
} // namespace QuellanRender
