// Crafted and damaged song files, made here at run time: each is refused
// with its reason or imported with exactly the audio it holds, in moments and
// without gigabytes, by the import and by the render tool alike.
#include "ModelTestSupport.h"

#include <model/AudioFormatManager.h>
#include <model/Project.h>
#include <model/Styles.h>

#if QUELLAN_HAVE_RENDER_JOB
#include <RenderJob.h>
#endif

#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace QuellanMasteringDesktop;
using QuellanTest::TestEnvironment;

namespace
{
constexpr int scFrames = 4410; // 0.1 s at 44.1 kHz
// A generous guard against a parser that runs away, not a speed measure.
constexpr double scMaxSecondsPerFile = 10.0;
// 64 MiB on top of the peak before the import, in the kilobytes that PeakResidentKilobytes
// returns.
constexpr long scMaxExtraKilobytes = 64 * 1024;

// --- Byte builders for RIFF and AIFF files --------------------------------

struct Bytes
{
    // Every builder method appends at the end and returns the same object, so a chain of calls
    // reads in file order.
    std::vector<char> data;
    // Copies up to the terminating zero and leaves that out, so the text itself can't contain zero
    // bytes.
    Bytes& Text(const char* text)
    {
        data.insert(data.end(), text, text + std::strlen(text));
        return *this;
    }
    // Keeps the low 16 bits, low byte first: 0x1234 becomes 34 12. A negative sample comes out in
    // two's complement, so -2 becomes fe ff.
    Bytes& Le16(int v) { return Raw({static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}); }
    Bytes& Le32(juce::uint32 v) { return Le16(static_cast<int>(v & 0xffff)).Le16(static_cast<int>(v >> 16)); }
    Bytes& Be16(int v) { return Raw({static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)}); }
    // High half first, as AIFF wants it: 4410 becomes 00 00 11 3a.
    Bytes& Be32(juce::uint32 v) { return Be16(static_cast<int>(v >> 16)).Be16(static_cast<int>(v & 0xffff)); }
    Bytes& Zeros(size_t count)
    {
        data.resize(data.size() + count, 0);
        return *this;
    }
    Bytes& Append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    Bytes& Raw(std::initializer_list<char> bytes)
    {
        data.insert(data.end(), bytes);
        return *this;
    }
    // The block holds its own copy of the bytes, so it outlives the temporary builders it is made
    // from.
    juce::MemoryBlock Block() const { return juce::MemoryBlock(data.data(), data.size()); }
};

// A RIFF chunk whose size field may claim something else than it holds.
Bytes Chunk(const char* id, const Bytes& body, juce::int64 claimed = -1)
{
    Bytes chunk;
    // A negative claim means the true size. Zero is a claim in its own right, and the 64-bit type
    // leaves room for 0xffffffff beside the -1.
    chunk.Text(id).Le32(static_cast<juce::uint32>(claimed >= 0 ? claimed : static_cast<juce::int64>(body.data.size())));
    chunk.Append(body);
    // RIFF chunks start at even offsets. The pad byte follows from the real body and is not
    // counted in the size field: three bytes of body give a size of 3 and a chunk of 12 bytes.
    if (body.data.size() % 2 != 0)
        chunk.Zeros(1);
    return chunk;
}

Bytes Fmt(int bits, juce::uint32 rate = 44100)
{
    // Bits are rounded up to whole bytes for each of the two channels: 4 bits give 2 bytes a
    // frame, 12 give 4 and 20 give 6. The silent files below size their data to match.
    const int blockAlign = 2 * ((bits + 7) / 8);
    Bytes body;
    // Plain PCM, two channels, rate, bytes per second, bytes per frame, bits. The bytes per second
    // wrap in 32 bits for the extreme rate: 2147483647 times 4 is stored as 4294967292.
    body.Le16(1).Le16(2).Le32(rate).Le32(rate * static_cast<juce::uint32>(blockAlign)).Le16(blockAlign).Le16(bits);
    return Chunk("fmt ", body);
}

// Two channels of 16-bit noise-free tone.
Bytes Pcm16(int frames)
{
    // Four bytes a frame with the same value on both channels, so scFrames gives 17640 bytes.
    Bytes pcm;
    for (int i = 0; i < frames; ++i)
    {
        const int v = static_cast<int>(8000.0 * std::sin(0.05 * i));
        pcm.Le16(v).Le16(v);
    }
    return pcm;
}

Bytes Wav(std::initializer_list<Bytes> chunks)
{
    Bytes body;
    body.Text("WAVE");
    for (const auto& c : chunks)
        body.Append(c);
    Bytes file;
    // The outer size is the true one and includes the "WAVE" tag, so a false size can come only
    // from a chunk.
    file.Text("RIFF").Le32(static_cast<juce::uint32>(body.data.size())).Append(body);
    return file;
}

Bytes Repeated(const char* text, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.Text(text);
    return bytes;
}

// An AIFF of scFrames 16-bit stereo frames with one more chunk before the
// sound data.
Bytes Aiff(const char* id, const Bytes& chunkBody)
{
    // Channels, frames, bits and rate. In the rate, the exponent 0x400e less the bias 0x3fff is
    // 15, which puts the leading mantissa bits 0xac44 at exactly 44100.
    Bytes comm;
    // 44100 as an 80-bit extended float.
    comm.Be16(2).Be32(scFrames).Be16(16).Raw({0x40, 0x0e, static_cast<char>(0xac), 0x44, 0, 0, 0, 0, 0, 0});
    Bytes ssnd;
    // The sound chunk opens with an offset and a block size, both zero here, so the samples follow
    // directly.
    ssnd.Be32(0).Be32(0);
    for (int i = 0; i < scFrames; ++i)
    {
        const int v = static_cast<int>(8000.0 * std::sin(0.05 * i));
        ssnd.Be16(v).Be16(v);
    }
    // The extra chunk sits between the format and the sound, so a parser has to get past it to
    // reach the audio. Sizes are the true ones here; any false count is inside the extra chunk's
    // body.
    Bytes body;
    body.Text("AIFF");
    for (const auto& [name, content] : {std::pair<const char*, const Bytes*>{"COMM", &comm}, {id, &chunkBody}, {"SSND", &ssnd}})
    {
        body.Text(name).Be32(static_cast<juce::uint32>(content->data.size())).Append(*content);
        if (content->data.size() % 2 != 0)
            body.Zeros(1);
    }
    Bytes file;
    file.Text("FORM").Be32(static_cast<juce::uint32>(body.data.size())).Append(body);
    return file;
}

// --- Files made by encoders, then damaged ----------------------------------

bool WriteMp3(const juce::File& file, int frames)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // Also the way out when the library was built without MP3 encoding, which the test then
    // reports as a failure.
    if (out == nullptr)
        return false;
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i) * 2] = samples[static_cast<size_t>(i) * 2 + 1] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    // The result is kept until after the close, so the handle is released even when the write
    // falls short. An error while closing counts as a failure too.
    const bool written = sf_writef_float(out, samples.data(), frames) == frames;
    return sf_close(out) == 0 && written;
}

juce::MemoryBlock Load(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

juce::MemoryBlock FirstHalf(juce::MemoryBlock block)
{
    // Works on its own copy of the block. The start is kept unchanged, so the headers still
    // describe the whole recording while the data stops halfway.
    block.setSize(block.getSize() / 2);
    return block;
}

// Every 97th byte flipped from a quarter into the file: past the headers,
// into the coded frames.
juce::MemoryBlock Flipped(juce::MemoryBlock block)
{
    // An exclusive or with a nonzero value changes each byte it touches. For 1000 bytes these are
    // 250, 347, 444 and so on.
    auto* bytes = static_cast<juce::uint8*>(block.getData());
    for (size_t i = block.getSize() / 4; i < block.getSize(); i += 97)
        bytes[i] ^= 0x5a;
    return block;
}

// The middle third replaced by seeded noise.
juce::MemoryBlock Garbled(juce::MemoryBlock block)
{
    // The fixed seed makes the damage the same on every run. For 3000 bytes it covers 1000 to
    // 1999.
    juce::Random random(1);
    auto* bytes = static_cast<juce::uint8*>(block.getData());
    for (size_t i = block.getSize() / 3; i < 2 * block.getSize() / 3; ++i)
        bytes[i] = static_cast<juce::uint8>(random.nextInt(256));
    return block;
}

long PeakResidentKilobytes()
{
    // This is a high-water mark that doesn't fall when memory is freed. A difference of two
    // readings therefore shows only growth beyond the highest point reached so far, not all that
    // was allocated in between.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

float CopyPeak(const juce::File& copy)
{
    std::unique_ptr<juce::AudioFormatReader> reader(GetAudioFormatManager().createReaderFor(copy));
    // Below any real magnitude, so an unreadable copy can't pass for a silent one.
    if (reader == nullptr)
        return -1.0f;
    juce::AudioBuffer<float> buffer(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer.getMagnitude(0, buffer.getNumSamples());
}

class SongInputTest : public QuellanTest::ImportTest
{
};
} // namespace

// Each file goes through the import and, where it is built in, the render tool. One project serves
// all cases, so the song count rises with each accepted file and must stand still on a refusal.
TEST_F(SongInputTest, CraftedAndDamagedFilesAreRefusedOrImportedWithExactlyTheirAudio)
{
    // Encoded files first, damaged copies of them after.
    const auto flac = SourceFile("encoded.flac");
    const auto mp3 = SourceFile("encoded.mp3");
    ASSERT_TRUE(QuellanTest::WriteTestAudio(flac, "flac", 2, 16, 44100.0, 44100));
    ASSERT_TRUE(QuellanTest::WriteTestAudio(SourceFile("valid.ogg"), "ogg", 2, 16, 44100.0, 22050));
    ASSERT_TRUE(WriteMp3(mp3, 44100));
    mp3.copyFileTo(SourceFile("valid.mp3"));

    struct Case
    {
        const char* name;
        // Called only when its case comes up, so the larger payloads are not all held in memory
        // together.
        std::function<juce::MemoryBlock()> make; // none: the file exists already
        juce::int64 frames;                      // the song's length, or 0: refused
        const char* refusal;                     // the start of the refusal's message
    };
    // For cases where the test leaves open what reason follows the colon.
    const char* const cantRead = "Can't read song audio file: ";
    // False counts are far beyond the bytes present: the first cue chunk claims 2147483647 entries
    // in 244 bytes. A false data size is treated by its value: ten times the real 17640 bytes is
    // refused as cut short, 0 as holding no audio, but 0xffffffff must give all 4410 frames.
    const Case cases[] = {
        {"ixml deep.wav", [] { return Wav({Fmt(16), Chunk("iXML", Repeated("<a>", 100000)), Chunk("data", Pcm16(scFrames))}).Block(); },
         scFrames, nullptr},
        {"cue 7fffffff.wav", [] { return Wav({Fmt(16), Chunk("cue ", Bytes().Le32(0x7fffffff).Zeros(240)), Chunk("data", Pcm16(scFrames))}).Block(); },
         scFrames, nullptr},
        {"cue 100000.wav", [] { return Wav({Fmt(16), Chunk("cue ", Bytes().Le32(0x100000).Zeros(240)), Chunk("data", Pcm16(scFrames))}).Block(); },
         scFrames, nullptr},
        {"bext huge.wav", [] { return Wav({Fmt(16), Chunk("bext", Bytes().Zeros(602), 0x7ffffff0), Chunk("data", Pcm16(scFrames))}).Block(); },
         0, cantRead},
        {"mark 65535.aiff", [] { return Aiff("MARK", Bytes().Be16(65535).Zeros(64)).Block(); }, scFrames, nullptr},
        // libsndfile keeps a few comments only and refuses a file with more.
        {"comt 65535.aiff", [] { return Aiff("COMT", Bytes().Be16(65535).Zeros(64)).Block(); }, 0, cantRead},
        // Silent files: 4 bits sit in unsigned 8-bit containers, 12 and 20 in
        // signed 16 and 24-bit ones.
        {"4 bit.wav", [] { return Wav({Fmt(4), Chunk("data", Repeated("\x80", scFrames * 2))}).Block(); }, scFrames, nullptr},
        {"12 bit.wav", [] { return Wav({Fmt(12), Chunk("data", Bytes().Zeros(scFrames * 4))}).Block(); }, scFrames, nullptr},
        {"20 bit.wav", [] { return Wav({Fmt(20), Chunk("data", Bytes().Zeros(scFrames * 6))}).Block(); }, scFrames, nullptr},
        {"claims ten times more.wav", [] { return Wav({Fmt(16), Chunk("data", Pcm16(scFrames), scFrames * 4 * 10)}).Block(); },
         0, "Can't read song audio file: the file is cut short"},
        {"data size ffffffff.wav", [] { return Wav({Fmt(16), Chunk("data", Pcm16(scFrames), 0xffffffff)}).Block(); }, scFrames, nullptr},
        {"data size 0.wav", [] { return Wav({Fmt(16), Chunk("data", Pcm16(scFrames), 0)}).Block(); },
         0, "Can't read song audio file: it holds no audio"},
        {"rate 2147483647.wav", [] { return Wav({Fmt(16, 2147483647u), Chunk("data", Pcm16(scFrames))}).Block(); },
         0, "Can't read song audio file: its sample rate of 2147483647 Hz"},
        {"truncated.flac", [&] { return FirstHalf(Load(flac)); }, 0, "Can't read song audio file: the audio data is damaged"},
        {"bit flips.flac", [&] { return Flipped(Load(flac)); }, 0, "Can't read song audio file: the audio data is damaged"},
        {"encoded.flac", nullptr, 44100, nullptr},
        {"valid.ogg", nullptr, 22050, nullptr},
        {"valid.mp3", nullptr, 44100, nullptr},
        {"damaged.mp3", [&] { return Garbled(Load(mp3)); }, 0, "Can't read song audio file: the audio data is damaged"},
    };

    const auto& style = mStyles.GetStyle(mStyles.IndexOfIdentifier(Styles::scDefaultIdentifier));
    Project project(mEnvironment);
    for (const auto& c : cases)
    {
        const auto source = SourceFile(c.name);
        // A null entry makes an empty function, which tests false. The file of that name was
        // written at the top of the test.
        if (c.make)
        {
            const auto bytes = c.make();
            ASSERT_TRUE(source.replaceWithData(bytes.getData(), bytes.getSize())) << c.name;
        }

        // The readings start after the file has been built and written, so that work counts
        // neither as the import's time nor as its memory.
        const int songsBefore = project.GetNumSongs();
        const long kilobytesBefore = PeakResidentKilobytes();
        const double start = juce::Time::getMillisecondCounterHiRes();
        const auto added = project.AddSong(source, style);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        EXPECT_LT(seconds, scMaxSecondsPerFile) << c.name;
        EXPECT_LT(PeakResidentKilobytes() - kilobytesBefore, scMaxExtraKilobytes) << c.name;

        // The refusal text alone decides the branch; the frame count is read only for accepted
        // files.
        if (c.refusal != nullptr)
        {
            EXPECT_TRUE(added.getErrorMessage().startsWith(c.refusal)) << c.name << ": " << added.getErrorMessage();
            EXPECT_EQ(project.GetNumSongs(), songsBefore) << c.name;
        }
        else
        {
            ASSERT_TRUE(added.wasOk()) << c.name << ": " << added.getErrorMessage();
            const int index = project.GetNumSongs() - 1;
            EXPECT_EQ(project.GetSong(index)->length, c.frames) << c.name;
            // All-zero sources must give a silent copy, not whatever memory held.
            if (juce::String(c.name).contains("bit.wav"))
            {
                // Reached by the 4, 12 and 20 bit files. The comparison is exact because digital
                // silence must decode to exactly zero, and for 4 bits that means the midpoint 0x80
                // and not a zero byte.
                EXPECT_EQ(CopyPeak(project.GetWavFile(index)), 0.0f) << c.name;
            }
        }

#if QUELLAN_HAVE_RENDER_JOB
        // The render tool refuses what the import refuses, in its words.
        const auto output = SourceFile("master.wav");
        QuellanRender::Options options;
        options.bits = 24;
        const auto rendered = QuellanRender::Render(source, output, options);
        // Covers success as well: both messages are then empty.
        EXPECT_EQ(rendered.getErrorMessage(), added.getErrorMessage()) << c.name;
        if (c.refusal == nullptr)
        {
            std::unique_ptr<juce::AudioFormatReader> master(GetAudioFormatManager().createReaderFor(output));
            ASSERT_NE(master, nullptr) << c.name;
            EXPECT_GE(master->lengthInSamples, c.frames) << c.name;
            // Up to 15 extra frames are accepted: 4410 frames may give 4410 to 4425.
            EXPECT_LT(master->lengthInSamples, c.frames + 16) << c.name << ": the song's frames and the last block's rounding";
        }
        // Removed before the next case, so that a master left from this one can't be taken for its
        // result.
        output.deleteFile();
#endif
    }
}

// The song copies, which playback, export and the waveform read, give the
// same floats as the framework's own readers did, bit for bit.
TEST_F(SongInputTest, PcmReadsBitForBitAsTheFrameworksReaders)
{
    struct Case
    {
        const char* extension;
        int bits;
    };
    for (const auto& c : {Case{"wav", 16}, Case{"wav", 24}, Case{"wav", 32}, Case{"aiff", 16}, Case{"aiff", 24},
                          Case{"flac", 16}, Case{"flac", 24}})
    {
        const auto label = juce::String(c.extension) + " " + juce::String(c.bits);
        const auto file = SourceFile("pcm" + juce::String(c.bits) + "." + c.extension);
        ASSERT_TRUE(QuellanTest::WriteTestAudio(file, c.extension, 2, c.bits, 48000.0, 5000)) << label;
        // Held by the base class so that one call below serves all three formats.
        std::unique_ptr<juce::AudioFormat> framework;
        if (juce::String(c.extension) == "wav")
            framework = std::make_unique<juce::WavAudioFormat>();
        else if (juce::String(c.extension) == "aiff")
            framework = std::make_unique<juce::AiffAudioFormat>();
        else
            framework = std::make_unique<juce::FlacAudioFormat>();
        // The reader takes over the released stream. The true makes the format delete it if no
        // reader can be made, so it has an owner either way.
        std::unique_ptr<juce::AudioFormatReader> expected(framework->createReaderFor(file.createInputStream().release(), true));
        std::unique_ptr<juce::AudioFormatReader> actual(GetAudioFormatManager().createReaderFor(file));
        ASSERT_NE(expected, nullptr) << label;
        ASSERT_NE(actual, nullptr) << label;
        EXPECT_EQ(actual->bitsPerSample, expected->bitsPerSample) << label;
        EXPECT_EQ(actual->usesFloatingPointData, expected->usesFloatingPointData) << label;
        // Stops here on a mismatch, since the reads below rely on both readers covering the same
        // 5000 frames.
        ASSERT_EQ(actual->lengthInSamples, expected->lengthInSamples) << label;

        // Whole, and in odd pieces from odd places (the waveform reads so).
        juce::AudioBuffer<float> a(2, 5000), b(2, 5000);
        // The framework reads all at once, the other reader in two pieces with the later one
        // first. Frames 1999 to 4999 land at the start of b and frames 0 to 1998 behind them, so
        // the second read also has to jump backwards.
        ASSERT_TRUE(expected->read(&a, 0, 5000, 0, true, true)) << label;
        ASSERT_TRUE(actual->read(&b, 0, 3001, 1999, true, true)) << label;
        ASSERT_TRUE(actual->read(&b, 3001, 1999, 0, true, true)) << label;
        for (int channel = 0; channel < 2; ++channel)
        {
            // The offsets undo that swap: a from 1999 against b from 0, then a from 0 against b
            // from 3001. Comparing memory rather than values also tells 0.0 from -0.0.
            EXPECT_EQ(std::memcmp(a.getReadPointer(channel, 1999), b.getReadPointer(channel), sizeof(float) * 3001), 0) << label;
            EXPECT_EQ(std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel, 3001), sizeof(float) * 1999), 0) << label;
        }
    }
}
