// Decoding through libsndfile (WAV, AIFF, FLAC, Ogg Vorbis) and libmpg123
// (MP3). Neither parses metadata chunks the program does not use (cue
// points, markers, comments, iXML, bext), so a crafted chunk costs nothing.
#include "model/CheckedAudioFormats.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace QuellanMasteringDesktop
{
namespace
{
// Interleaved samples decoded per library call: bounds the reader's memory
// whatever the channel count.
constexpr int scInterleavedSamples = 16384;
// Chunks looked at for a header's data length before giving up the check.
constexpr int scMaxHeaderChunks = 4096;

// Serves as a complete message and as the start of longer ones that add the library's text or
// frame counts.
const char* const scDamaged = "the audio data is damaged or cut short";

juce::String RateRefusal(double rate)
{
    // An empty result means the rate is accepted; both limits are themselves allowed. Otherwise
    // the text becomes the caller's whyNot.
    if (rate >= gcMinSongSampleRate && rate <= gcMaxSongSampleRate)
        return {};
    return "its sample rate of " + juce::String(static_cast<juce::int64>(rate)) + " Hz is outside "
           + juce::String(static_cast<int>(gcMinSongSampleRate)) + " to "
           + juce::String(static_cast<int>(gcMaxSongSampleRate)) + " Hz";
}

// Decoded interleaved frames into the reader's destination channels, from
// frame 0 of the block; floats keep their bits in the int buffers.
template <typename Sample>
void Deinterleave(const Sample* block, int channels, int frames, int* const* dest, int numDest, int offset)
{
    // The destination's channel count need not match the file's. Null channels are skipped and
    // channels the file lacks are filled with silence.
    for (int c = 0; c < numDest; ++c)
    {
        if (dest[c] == nullptr)
            continue;
        auto* out = dest[c] + offset;
        if (c >= channels)
        {
            std::memset(out, 0, sizeof(int) * static_cast<size_t>(frames));
            continue;
        }
        // Copies bits, not values, so float samples survive in the int buffer; Sample therefore
        // has to be as large as an int. In a stereo block, frame 3 of channel 1 is element 3 * 2 +
        // 1 = 7.
        for (int i = 0; i < frames; ++i)
            std::memcpy(out + i, block + static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c),
                        sizeof(int));
    }
}

void ClearFrom(int* const* dest, int numDest, int offset, int frames)
{
    // All-zero bits are silence for integer and float samples alike.
    for (int c = 0; c < numDest; ++c)
        if (dest[c] != nullptr && frames > 0)
            std::memset(dest[c] + offset, 0, sizeof(int) * static_cast<size_t>(frames));
}

// libsndfile's error text without its "Error : " and final full stop.
juce::String LibraryText(const char* text)
{
    auto result = juce::String(text).trim();
    if (result.startsWithIgnoreCase("Error :"))
        result = result.fromFirstOccurrenceOf(":", false, false).trim();
    return result.trimCharactersAtEnd(".");
}

// --- Header lengths -------------------------------------------------------

juce::uint32 ReadUint32(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt(p) : juce::ByteOrder::littleEndianInt(p);
}

// The data length a WAV or AIFF header announces (bytes of the WAV data
// chunk, frames of the AIFF COMM chunk), or -1 when it announces none: 0 and
// 0xFFFFFFFF are what writers that stream leave when they never come back to
// fill it in. Only chunk ids and sizes are read.
juce::int64 AnnouncedLength(juce::InputStream& in, bool aiff)
{
    // The container id, its size and the form type take 12 bytes; the chunks follow directly. RIFX
    // is the big-endian form of RIFF, and AIFF is big-endian throughout. Files with another id,
    // FLAC and RF64 among them, return -1 and so skip the length check.
    unsigned char head[12];
    if (!in.setPosition(0) || in.read(head, 12) != 12)
        return -1;
    const bool rifx = std::memcmp(head, "RIFX", 4) == 0;
    if (aiff ? std::memcmp(head, "FORM", 4) != 0 : (std::memcmp(head, "RIFF", 4) != 0 && !rifx))
        return -1;
    const bool bigEndian = aiff || rifx;
    // The limit bounds the work on a file made of very many tiny chunks.
    for (int chunk = 0; chunk < scMaxHeaderChunks; ++chunk)
    {
        const auto start = in.getPosition();
        unsigned char header[8];
        if (in.read(header, 8) != 8)
            return -1;
        const juce::uint32 size = ReadUint32(header + 4, bigEndian);
        if (!aiff && std::memcmp(header, "data", 4) == 0)
            return size == 0 || size == 0xffffffffu ? -1 : static_cast<juce::int64>(size);
        if (aiff && std::memcmp(header, "COMM", 4) == 0)
        {
            // The COMM chunk starts with a 16-bit channel count, so the 32-bit frame count begins
            // at byte 2.
            unsigned char comm[6];
            if (size < 6 || in.read(comm, 6) != 6)
                return -1;
            return static_cast<juce::int64>(ReadUint32(comm + 2, true));
        }
        // Chunks are padded to an even length: after a size of 5 the next header is at start + 8 +
        // 5 + 1. Each round moves on by at least 8 bytes, and a size that points past the end
        // makes the next step fail.
        if (!in.setPosition(start + 8 + static_cast<juce::int64>(size) + (size & 1u)))
            return -1;
    }
    return -1;
}

// --- libsndfile -----------------------------------------------------------

sf_count_t StreamLength(void* user) { return static_cast<juce::InputStream*>(user)->getTotalLength(); }

// Handles the three whence modes for both libraries. A target before the start becomes 0, and the
// result is the position actually reached, so the library can notice a seek that fell short.
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user)
{
    auto* in = static_cast<juce::InputStream*>(user);
    juce::int64 to = offset;
    if (whence == SEEK_CUR)
        to += in->getPosition();
    else if (whence == SEEK_END)
        to += in->getTotalLength();
    in->setPosition(juce::jmax<juce::int64>(0, to));
    return in->getPosition();
}

sf_count_t StreamRead(void* data, sf_count_t count, void* user)
{
    // The stream's read takes an int, so larger requests are cut and the library gets a short
    // count.
    const int bytes = static_cast<int>(juce::jlimit<sf_count_t>(0, 0x7fffffff, count));
    // A negative result from the stream is reported as no bytes read.
    return juce::jmax(0, static_cast<juce::InputStream*>(user)->read(data, bytes));
}

// Fills the write slot of the callback table; the file is opened for reading only.
sf_count_t StreamWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t StreamTell(void* user) { return static_cast<juce::InputStream*>(user)->getPosition(); }

// The read loop both decoders share: seek where asked, decode a block of
// interleaved frames at a time, and fail the whole read, cleared, at the first
// decoding error or short block. Derived gives SeekTo, DecodeBlock and
// FailureText.
template <typename Derived, typename Sample>
class BlockReader : public CheckedAudioFormatReader
{
public:
    using CheckedAudioFormatReader::CheckedAudioFormatReader;

    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int frames) override
    {
        // Fills the part of the request beyond the file's length with silence and reduces frames
        // to what remains. A request wholly past the end thus succeeds without touching the
        // decoder.
        clearSamplesBeyondAvailableLength(dest, numDest, offset, start, frames, lengthInSamples);
        if (frames <= 0)
            return true;
        auto& decoder = static_cast<Derived&>(*this);
        // The first failure is final: later reads return silence and false without calling the
        // decoder again.
        if (mFailure.isNotEmpty())
            return Fail(dest, numDest, offset, frames);
        // Consecutive reads continue where the last one stopped, so seeks happen only on a jump.
        if (start != mPosition)
        {
            if (!decoder.SeekTo(start))
                return Fail(dest, numDest, offset, frames);
            mPosition = start;
        }
        const int channels = static_cast<int>(numChannels);
        while (frames > 0)
        {
            // For stereo a block is 16384 / 2 = 8192 frames, so a read of 20000 takes blocks of
            // 8192, 8192 and 3616.
            const int wanted = juce::jmin(frames, mBlockFrames);
            // By now offset and frames count only what is still to come. Blocks already delivered
            // stay in dest, the rest is silenced, and the read as a whole returns false.
            if (!decoder.DecodeBlock(wanted))
                return Fail(dest, numDest, offset, frames);
            Deinterleave(mBlock.data(), channels, wanted, dest, numDest, offset);
            offset += wanted;
            frames -= wanted;
            mPosition += wanted;
        }
        return true;
    }

protected:
    // Open calls this once the channel count is known to be at least 1, since it divides by it.
    // The lower bound of one frame covers files with more than 16384 channels.
    void SizeBlock(int channels)
    {
        mBlockFrames = juce::jmax(1, scInterleavedSamples / channels);
        mBlock.resize(static_cast<size_t>(mBlockFrames) * static_cast<size_t>(channels));
    }

    // One block of interleaved samples, reused for each decoder call.
    std::vector<Sample> mBlock;

private:
    bool Fail(int* const* dest, int numDest, int offset, int frames)
    {
        ClearFrom(dest, numDest, offset, frames);
        // Keeps the first reason, which is the one ReadFailure reports.
        if (mFailure.isEmpty())
            mFailure = static_cast<Derived&>(*this).FailureText();
        // Marks the decoder's position as unknown.
        mPosition = -1;
        return false;
    }

    // The frame the decoder will deliver next. It starts at 0, so Open must leave the decoder at
    // the first frame.
    juce::int64 mPosition = 0;
    int mBlockFrames = 1;
};

// Reads a stream through libsndfile's virtual I/O callbacks. Open has to succeed before any read,
// because it creates the handle, sets the format fields and sizes the block.
class SndfileReader final : public BlockReader<SndfileReader, int>
{
public:
    SndfileReader(juce::InputStream* stream, const juce::String& name) : BlockReader(stream, name) {}
    ~SndfileReader() override
    {
        // Runs before the base class destructor deletes the stream, so the callbacks still have a
        // stream to work on while the handle closes.
        if (mFile != nullptr)
            sf_close(mFile);
    }

    // Opens the stream as a file of one of the major types; whyNot as for
    // CreateCheckedReader.
    bool Open(const std::vector<int>& majorTypes, juce::String& whyNot)
    {
        const bool aiffHeader = std::find(majorTypes.begin(), majorTypes.end(), SF_FORMAT_AIFF) != majorTypes.end();
        // Scanned before the library opens the file, because the scan moves the stream; the
        // position is reset right after.
        const juce::int64 announced = AnnouncedLength(*input, aiffHeader);
        input->setPosition(0);

        mIo = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
        SF_INFO info{};
        // The callbacks cast the user pointer back to juce::InputStream*, so exactly that pointer
        // type must be passed here.
        mFile = sf_open_virtual(&mIo, SFM_READ, &info, input);
        if (mFile == nullptr)
        {
            // Unrecognised: another format may read it. Otherwise libsndfile
            // knew the file and found it broken. (Its open error is a global.)
            if (const int error = sf_error(nullptr); error != SF_ERR_UNRECOGNISED_FORMAT)
                whyNot = LibraryText(sf_error_number(error));
            return false;
        }
        const int major = info.format & SF_FORMAT_TYPEMASK;
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        // The library recognises formats by content, whatever the extension says. A type that
        // belongs to another format returns false without a reason, so the search can go on. The
        // same holds for Ogg streams that are not Vorbis.
        if (std::find(majorTypes.begin(), majorTypes.end(), major) == majorTypes.end())
            return false;
        if (major == SF_FORMAT_OGG && subtype != SF_FORMAT_VORBIS)
            return false;

        // usesFloatingPointData selects the read call in DecodeBlock. bitsPerSample is the stored
        // width, which the frame size below depends on: doubles count as 64 bits even though they
        // are delivered as 32-bit floats.
        switch (subtype)
        {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: bitsPerSample = 8; break;
        case SF_FORMAT_PCM_16: bitsPerSample = 16; break;
        case SF_FORMAT_PCM_24: bitsPerSample = 24; break;
        case SF_FORMAT_PCM_32: bitsPerSample = 32; break;
        case SF_FORMAT_FLOAT: bitsPerSample = 32; usesFloatingPointData = true; break;
        case SF_FORMAT_DOUBLE: bitsPerSample = 64; usesFloatingPointData = true; break;
        case SF_FORMAT_VORBIS: bitsPerSample = 16; usesFloatingPointData = true; break;
        default: whyNot = "its sample encoding is not one this program reads"; return false;
        }
        if (info.channels < 1)
        {
            whyNot = "it has no channels";
            return false;
        }
        if (const auto refusal = RateRefusal(info.samplerate); refusal.isNotEmpty())
        {
            whyNot = refusal;
            return false;
        }
        if (info.frames <= 0)
        {
            whyNot = "it holds no audio";
            return false;
        }
        // Only these types are compared. RF64 is left out, and an announced length of -1 means
        // there is nothing to compare with.
        if (announced >= 0 && (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF))
        {
            const juce::int64 frameBytes = static_cast<juce::int64>(info.channels) * (bitsPerSample / 8);
            // AIFF announces frames, WAV bytes. For 16-bit stereo a frame is 4 bytes, so 1764000
            // announced bytes are 441000 frames; a file holding 300000 is refused. A file holding
            // more than announced passes.
            const juce::int64 announcedFrames = major == SF_FORMAT_AIFF ? announced : announced / frameBytes;
            if (announcedFrames > info.frames)
            {
                whyNot = "the file is cut short: its header announces " + juce::String(announcedFrames)
                         + " frames, it holds " + juce::String(static_cast<juce::int64>(info.frames));
                return false;
            }
        }
        // An open can succeed and still leave an error on the handle, so it is asked once more
        // before the file is accepted.
        if (sf_error(mFile) != SF_ERR_NO_ERROR)
        {
            whyNot = LibraryText(sf_strerror(mFile));
            return false;
        }

        // The base class fields are set only after every check has passed.
        sampleRate = info.samplerate;
        numChannels = static_cast<unsigned int>(info.channels);
        lengthInSamples = info.frames;
        SizeBlock(info.channels);
        return true;
    }

    // A failed seek returns -1, which never equals a valid frame.
    bool SeekTo(juce::int64 frame) { return sf_seek(mFile, frame, SEEK_SET) == frame; }

    bool DecodeBlock(int frames)
    {
        // Integer reads are scaled to the full 32-bit range, as JUCE expects of integer readers.
        // Float reads reuse the same int block, since both sample types take 4 bytes.
        const auto got = usesFloatingPointData ? sf_readf_float(mFile, reinterpret_cast<float*>(mBlock.data()), frames)
                                               : sf_readf_int(mFile, mBlock.data(), frames);
        // readSamples has already limited the request to the file's length, so a short count means
        // missing data and not a normal end.
        return got == frames && sf_error(mFile) == SF_ERR_NO_ERROR;
    }

    juce::String FailureText() const
    {
        return sf_error(mFile) != SF_ERR_NO_ERROR ? scDamaged + juce::String(" (") + LibraryText(sf_strerror(mFile)) + ")"
                                                  : juce::String(scDamaged);
    }

private:
    SF_VIRTUAL_IO mIo{};
    SNDFILE* mFile = nullptr;
};

// One JUCE format backed by libsndfile. The wrapped JUCE format supplies the name and file
// extensions, and the list of major types decides which files it accepts.
class SndfileFormat final : public CheckedAudioFormat
{
public:
    SndfileFormat(std::unique_ptr<juce::AudioFormat> writer, std::initializer_list<int> majorTypes)
        : CheckedAudioFormat(std::move(writer)), mMajorTypes(majorTypes)
    {
    }

    CheckedAudioFormatReader* CreateCheckedReader(juce::InputStream* stream, juce::String& whyNot) override
    {
        // The reader takes over the stream at once, because its base class deletes the stream on
        // destruction.
        auto reader = std::make_unique<SndfileReader>(stream, getFormatName());
        if (reader->Open(mMajorTypes, whyNot))
            return reader.release();
        // Detached before the reader is destroyed, so after a failure the stream still belongs to
        // the caller. The library handle closes through its own copy of the pointer.
        reader->input = nullptr;
        return nullptr;
    }

private:
    std::vector<int> mMajorTypes;
};

// --- libmpg123 ------------------------------------------------------------

ssize_t Mpg123Read(void* user, void* data, size_t count)
{
    // Same rule as StreamRead: the count is cut to an int and a stream error counts as no data.
    const int bytes = static_cast<int>(juce::jmin<size_t>(count, 0x7fffffff));
    return juce::jmax(0, static_cast<juce::InputStream*>(user)->read(data, bytes));
}

off_t Mpg123Seek(void* user, off_t offset, int whence)
{
    // Shares StreamSeek, so both libraries see the same handling of whence and of negative
    // targets.
    return static_cast<off_t>(StreamSeek(static_cast<sf_count_t>(offset), whence, user));
}

// An MPEG stream starts with an ID3v2 tag or a frame sync; anything else is
// left to the other formats (a decoder that hunts for a sync in arbitrary
// bytes finds one sooner or later).
bool LooksLikeMpeg(juce::InputStream& in)
{
    unsigned char head[3] = {};
    const bool read = in.setPosition(0) && in.read(head, 3) == 3;
    // Rewinds whatever the outcome, since the decoder starts reading from here.
    in.setPosition(0);
    // A sync is eleven set bits: all of the first byte and the top three of the second. The bytes
    // ff fb pass, because fb & e0 is e0.
    return read && (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xff && (head[1] & 0xe0) == 0xe0));
}

// Reads an MP3 stream through libmpg123 as 32-bit float. Open scans the whole stream once to learn
// its exact length, so opening takes longer for longer files.
class Mp3Reader final : public BlockReader<Mp3Reader, float>
{
public:
    Mp3Reader(juce::InputStream* stream, const juce::String& name) : BlockReader(stream, name) {}
    ~Mp3Reader() override
    {
        if (mHandle != nullptr)
        {
            mpg123_close(mHandle);
            mpg123_delete(mHandle);
        }
    }

    bool Open(juce::String& whyNot)
    {
        // Returns no reason, so another format may still claim the file.
        if (!LooksLikeMpeg(*input))
            return false;
        int error = MPG123_OK;
        mHandle = mpg123_new(nullptr, &error);
        if (mHandle == nullptr)
            return false;
        // No resynchronisation: a stream that loses its frame sync is damaged,
        // and skipping to the next sync would drop the audio in between.
        mpg123_param(mHandle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC | MPG123_GAPLESS, 0.0);
        // Clears the accepted output formats, then allows only float in mono or stereo at each
        // supported rate. The block holds floats, so another encoding would be misread.
        mpg123_format_none(mHandle);
        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates(&rates, &numRates);
        for (size_t i = 0; i < numRates; ++i)
            mpg123_format(mHandle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        // No cleanup callback is given, because the stream belongs to the reader and not to the
        // handle.
        if (mpg123_replace_reader_handle(mHandle, Mpg123Read, Mpg123Seek, nullptr) != MPG123_OK
            || mpg123_open_handle(mHandle, input) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(mHandle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32)
        {
            whyNot = "no MPEG audio frame could be decoded";
            return false;
        }
        // An encoder's Info tag (it gives the encoder delay) also gives the
        // exact length; a stream that ends before it is cut short. Without
        // one the length before the scan is only an estimate.
        long delay = -1;
        double unused = 0.0;
        mpg123_getstate(mHandle, MPG123_ENC_DELAY, &delay, &unused);
        // Must be taken before the scan, which replaces the length by the counted one. With no
        // delay found it is -1 and the comparison below is skipped.
        const off_t announced = delay >= 0 ? mpg123_length(mHandle) : -1;
        if (mpg123_scan(mHandle) != MPG123_OK)
        {
            whyNot = scDamaged;
            return false;
        }
        const off_t frames = mpg123_length(mHandle);
        // Only a shortfall is refused; a stream with more frames than announced is accepted at its
        // scanned length.
        if (announced > 0 && frames < announced)
        {
            whyNot = scDamaged + juce::String(": its header announces ") + juce::String(static_cast<juce::int64>(announced))
                     + " frames, " + juce::String(static_cast<juce::int64>(frames)) + " can be decoded";
            return false;
        }
        if (frames <= 0)
        {
            whyNot = "it holds no audio";
            return false;
        }
        if (const auto refusal = RateRefusal(static_cast<double>(rate)); refusal.isNotEmpty())
        {
            whyNot = refusal;
            return false;
        }
        // Reading is expected to begin at frame 0, where readSamples does not seek first.
        if (mpg123_seek(mHandle, 0, SEEK_SET) != 0)
        {
            whyNot = scDamaged;
            return false;
        }
        sampleRate = static_cast<double>(rate);
        numChannels = static_cast<unsigned int>(channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = frames;
        SizeBlock(channels);
        return true;
    }

    bool SeekTo(juce::int64 frame)
    {
        // The library returns the position reached or a negative error, so anything but the wanted
        // frame is a failure.
        return mpg123_seek(mHandle, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
    }

    bool DecodeBlock(int frames)
    {
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(numChannels);
        size_t done = 0;
        const int status = mpg123_read(mHandle, mBlock.data(), frameBytes * static_cast<size_t>(frames), &done);
        // The end-of-stream status is fine if the block is still complete, as for the last block
        // of a song. Other statuses fail, including the one for a change of format in mid-stream.
        return (status == MPG123_OK || status == MPG123_DONE) && static_cast<int>(done / frameBytes) == frames;
    }

    juce::String FailureText() const { return scDamaged; }

private:
    mpg123_handle* mHandle = nullptr;
};

class Mp3Format final : public CheckedAudioFormat
{
public:
    // The JUCE format is wrapped for its name and extensions; decoding goes through Mp3Reader.
    Mp3Format() : CheckedAudioFormat(std::make_unique<juce::MP3AudioFormat>()) {}

    CheckedAudioFormatReader* CreateCheckedReader(juce::InputStream* stream, juce::String& whyNot) override
    {
        auto reader = std::make_unique<Mp3Reader>(stream, getFormatName());
        if (reader->Open(whyNot))
            return reader.release();
        // As in SndfileFormat, the stream goes back to the caller before the reader is destroyed.
        reader->input = nullptr;
        return nullptr;
    }
};
} // namespace

// The base class is initialised before the member, so the writer is read for its name and
// extensions before it is moved away. It must not be null.
CheckedAudioFormat::CheckedAudioFormat(std::unique_ptr<juce::AudioFormat> writer)
    : juce::AudioFormat(writer->getFormatName(), writer->getFileExtensions()), mWriter(std::move(writer))
{
}

// JUCE's general entry point, which has no way to pass on a reason, so whyNot is dropped. On
// success the reader owns the stream; on failure the flag decides whether it is deleted here or
// stays with the caller.
juce::AudioFormatReader* CheckedAudioFormat::createReaderFor(juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    juce::String whyNot;
    auto* reader = CreateCheckedReader(stream, whyNot);
    if (reader == nullptr && deleteStreamIfOpeningFails)
        delete stream;
    return reader;
}

void RegisterCheckedFormats(juce::AudioFormatManager& manager)
{
    // The manager takes ownership of each format, and true makes WAV the default. The order here
    // is also the order in which CreateCheckedReader tries them.
    manager.registerFormat(new SndfileFormat(std::make_unique<juce::WavAudioFormat>(),
                                             {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64}),
                           true);
    manager.registerFormat(new SndfileFormat(std::make_unique<juce::AiffAudioFormat>(), {SF_FORMAT_AIFF}), false);
    manager.registerFormat(new SndfileFormat(std::make_unique<juce::FlacAudioFormat>(), {SF_FORMAT_FLAC}), false);
    manager.registerFormat(new SndfileFormat(std::make_unique<juce::OggVorbisAudioFormat>(), {SF_FORMAT_OGG}), false);
    manager.registerFormat(new Mp3Format(), false);
}

std::unique_ptr<juce::AudioFormatReader> CreateCheckedReader(juce::AudioFormatManager& manager, const juce::File& file,
                                                             juce::String& whyNot)
{
    whyNot.clear();
    for (auto* format : manager)
    {
        // Formats of other classes are skipped, as they can give no reason for a refusal.
        auto* checked = dynamic_cast<CheckedAudioFormat*>(format);
        if (checked == nullptr || !format->canHandleFile(file))
            continue;
        // Each attempt gets a fresh stream, so none starts at a position left by the one before. A
        // refused stream is deleted at the end of its round.
        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;
        juce::String refusal;
        if (auto* reader = checked->CreateCheckedReader(stream.get(), refusal))
        {
            // The reader owns the stream from here on; without the release it would be deleted
            // twice.
            stream.release();
            whyNot.clear();
            return std::unique_ptr<juce::AudioFormatReader>(reader);
        }
        // The first reason found is kept. If whyNot is still empty when null is returned, no
        // format gave a reason: none matched or recognised the file, or it could not be opened.
        if (whyNot.isEmpty())
            whyNot = refusal;
    }
    return nullptr;
}

juce::String ReadFailure(const juce::AudioFormatReader& reader)
{
    // Readers of other classes keep no failure text, so for them the result is empty.
    if (const auto* checked = dynamic_cast<const CheckedAudioFormatReader*>(&reader))
        return checked->GetFailure();
    return {};
}
} // namespace QuellanMasteringDesktop
