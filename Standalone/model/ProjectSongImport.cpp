// Adding a song to a project: the WAV copy, the song's hash and its facts.
#include "model/AudioFormatManager.h"
#include "model/CheckedAudioFormats.h"
#include "model/Preset.h"
#include "model/Project.h"
#include "model/ProjectFiles.h"
#include "model/Style.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace QuellanMasteringDesktop
{
namespace
{
// Frames per channel in one pass; with two channels of 4-byte integers the buffer takes 128 KiB.
constexpr int scCopyBlockFrames = 16384;
constexpr int scCopyChannels = 2;
constexpr int scCopyBits = 24;
// rand() may repeat; a hash that is taken is drawn again, but not forever.
constexpr int scMaxHashAttempts = 1000;

const char* const scCantWriteCopy = "Can't write song audio file to project folder";
const char* const scCantReadSource = "Can't read song audio file";
const char* const scCopyError = "Error while copying song audio file to project folder";

juce::Result CantRead(const juce::String& why)
{
    return juce::Result::fail(why.isEmpty() ? juce::String(scCantReadSource) : scCantReadSource + juce::String(": ") + why);
}

// The product as a signed 32-bit integer, wrapping: unsigned arithmetic wraps
// by definition, and the result is mapped to the signed range by hand.
juce::int32 WrappedProduct(int a, std::time_t b)
{
    const auto product = static_cast<juce::uint32>(a) * static_cast<juce::uint32>(static_cast<juce::uint64>(b));
    // For the upper half, 0xFFFFFFFE inverts to 1 and gives -1 - 1 = -2. Even 0x80000000 works
    // without overflow: -2147483647 - 1.
    return product <= 0x7fffffffu ? static_cast<juce::int32>(product)
                                  : -static_cast<juce::int32>(~product) - 1;
}

// Floats from a decoder into the left-justified integers of the writer.
void FloatsToInts(int* samples, int count)
{
    for (int i = 0; i < count; ++i)
    {
        float f;
        // The integer buffer holds the bit patterns of floats; copying the bytes reads them
        // without breaking the aliasing rules.
        std::memcpy(&f, samples + i, sizeof(f));
        // NaN and infinity become silence, and 1.5 is limited to 1.0.
        const double clamped = std::isfinite(f) ? juce::jlimit(-1.0, 1.0, static_cast<double>(f)) : 0.0;
        // Scaled in double because a float cannot hold 2147483647: it would round up to
        // 2147483648, which no longer fits an int.
        samples[i] = juce::roundToInt(clamped * static_cast<double>(0x7fffffff));
    }
}
} // namespace

// Appends two numbers made from rand() and the clock to the path, adds the bytes of that text in
// turn to 12 accumulators and prints each as two digits. That gives the 24 characters IsSongHash
// asks for.
juce::String Project::CreateNewSongHash(const juce::String& path) const
{
    juce::String text = path;
    for (int i = 0; i < 2; ++i)
        text << juce::String(WrappedProduct(std::rand(), std::time(nullptr)));

    juce::uint8 accumulators[12] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'A', 'B', 'C', 'D'};
    const char* bytes = text.toRawUTF8();
    // Byte 12 goes to the first accumulator again, and sums wrap at 256. A '/' (0x2F) added to the
    // starting 'A' (0x41) gives 0x70.
    for (size_t i = 0; bytes[i] != 0; ++i)
        accumulators[i % 12] = static_cast<juce::uint8>(accumulators[i % 12] + static_cast<juce::uint8>(bytes[i]));

    juce::String hash;
    // A value below 16 prints as one digit, so 0x0A is padded to "0A"; otherwise the hash would be
    // too short for IsSongHash.
    for (const auto value : accumulators)
        hash << juce::String::toHexString(static_cast<int>(value)).paddedLeft('0', 2).toUpperCase();
    return hash;
}

bool Project::HashIsTaken(const juce::String& hash) const
{
    for (const auto* song : mSongs)
        if (song->hash == hash || song->file == hash)
            return true;
    // The folder is checked as well as the list, because a removed song leaves its files behind
    // and a new song must not overwrite them.
    return mFolder.getChildFile(hash + ".wav").exists() || mFolder.getChildFile(hash + ".song").exists();
}

juce::Result Project::AddSong(const juce::File& source, const Style& style)
{
    if (!source.existsAsFile())
        return juce::Result::fail("Invalid file path");

    juce::String hash;
    // The empty hash forces the first draw. The loop ends at the first free hash or after the last
    // attempt, and the check below tells these two cases apart.
    for (int attempt = 0; attempt < scMaxHashAttempts && (hash.isEmpty() || HashIsTaken(hash)); ++attempt)
        hash = CreateNewSongHash(source.getFullPathName());
    if (HashIsTaken(hash))
        return juce::Result::fail(scCantWriteCopy);

    const auto copy = mFolder.getChildFile(hash + ".wav");
    auto result = juce::Result::ok();
    // The lambda writes to result and reads source and copy by reference, so the work must be
    // finished when RunWithProgress returns. It may run on another thread, as the copying touches
    // no member.
    mEnvironment.RunWithProgress("Adding " + source.getFileName(), [&](const ModelEnvironment::ProgressFunction& progress) {
        result = CopySongAudioFileToProjectFolder(source, copy, progress);
    });
    if (result.failed())
        return result;

    auto song = std::make_unique<Song>();
    song->hash = hash;
    song->file = hash;
    if (!FillSongInfo(song.get(), source, copy))
    {
        // The copy is already in the project folder here, and without a song that uses it, it
        // would stay there unowned.
        copy.deleteFile();
        return juce::Result::fail(scCantReadSource);
    }
    song->lastSettings = PresetFromStyle(style);
    song->lastPresetTitle = song->lastSettings.name;
    // The list owns the song from here on; the release on the next line keeps it from being
    // deleted twice.
    mSongs.add(song.get());
    const auto* added = song.release();

    // The titles are copied, extended and assigned back as a whole: a change inside the array held
    // by the value would not notify its listeners.
    juce::Array<juce::var> titles;
    const auto titlesVar = mSongTitles.getValue();
    if (const auto* current = titlesVar.getArray())
        titles = *current;
    titles.add(added->title.getValue());
    mSongTitles = titles;

    mModified = true;
    // Set only after the song and its title are in their lists, so that the new index is valid for
    // whoever reacts to it.
    mCurrentSong = mSongs.size() - 1;
    CallListeners(&Listener::ProjectSongAdded);
    return juce::Result::ok();
}

juce::Result Project::CopySongAudioFileToProjectFolder(const juce::File& source, const juce::File& copy,
                                                       const std::function<void(double)>& progress)
{
    auto& formats = GetAudioFormatManager();
    juce::String whyNot;
    const auto reader = CreateCheckedReader(formats, source, whyNot);
    if (reader == nullptr)
        return CantRead(whyNot);
    auto* wav = formats.findFormatForFileExtension("wav");
    if (wav == nullptr || copy.isDirectory())
        return juce::Result::fail(scCantWriteCopy);

    // Written beside the copy and moved into place when complete: a failure
    // leaves neither a partial copy nor a damaged older one.
    juce::TemporaryFile temporary(copy, juce::TemporaryFile::useHiddenFile);
    // Declared after the temporary file, as is the writer, so an early return closes the stream
    // before the file is deleted.
    auto output = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (!output->openedOk())
        return juce::Result::fail(scCantWriteCopy);
    auto* stream = output.get();
    std::unique_ptr<juce::AudioFormatWriter> writer(wav->createWriterFor(
        stream, reader->sampleRate, scCopyChannels, scCopyBits, reader->metadataValues, 0));
    // Without a writer the stream still belongs to output, which closes it.
    if (writer == nullptr)
        return juce::Result::fail(scCantWriteCopy);
    output.release(); // the writer owns and closes the stream

    juce::HeapBlock<int> block(static_cast<size_t>(scCopyBlockFrames * scCopyChannels), true);
    // Both channels lie one after the other in a single block; the null pointer ends the channel
    // list for write().
    int* channels[scCopyChannels + 1] = {block.get(), block.get() + scCopyBlockFrames, nullptr};
    // An empty source skips the loop, so the division for the progress never sees a length of
    // zero.
    for (juce::int64 position = 0; position < reader->lengthInSamples;)
    {
        // The last pass takes what is left: 40000 frames go as 16384, 16384 and 7232.
        const int frames = static_cast<int>(juce::jmin<juce::int64>(scCopyBlockFrames, reader->lengthInSamples - position));
        // A mono source fills both channels: a silent right channel would be
        // mastered as a one-sided mix.
        if (!reader->read(channels, scCopyChannels, position, frames, true))
            return CantRead(ReadFailure(*reader));
        // Such a reader leaves float bits in the integer buffer, while write() expects integers
        // that use the full 32-bit range.
        if (reader->usesFloatingPointData)
            for (int c = 0; c < scCopyChannels; ++c)
                FloatsToInts(channels[c], frames);
        if (!writer->write(const_cast<const int**>(channels), frames))
            return juce::Result::fail(scCopyError);
        position += frames;
        if (progress)
            progress(static_cast<double>(position) / static_cast<double>(reader->lengthInSamples));
    }
    // The order matters: the writer passes on its data, the stream writes it to the disk, and the
    // status is read before writer.reset() deletes the stream.
    writer->flush();
    stream->flush();
    if (stream->getStatus().failed())
        return juce::Result::fail(scCantWriteCopy);
    writer.reset();

    // The copy must read back whole before it replaces anything.
    {
        // The scope closes this reader before the move below, since Windows does not replace a
        // file that is open.
        std::unique_ptr<juce::AudioFormatReader> check(formats.createReaderFor(temporary.getFile()));
        if (check == nullptr || check->numChannels != static_cast<unsigned int>(scCopyChannels)
            || check->lengthInSamples != juce::jmax<juce::int64>(0, reader->lengthInSamples))
            return juce::Result::fail(scCantWriteCopy);
    }
    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail(scCantWriteCopy);
    return juce::Result::ok();
}

// Opens both files again and takes the facts from the source, except sampleRate, which comes from
// the copy. On failure the title may already be set, so the caller should discard the song.
bool Project::FillSongInfo(Song* song, const juce::File& source, const juce::File& copy)
{
    auto& formats = GetAudioFormatManager();
    song->title = source.getFileNameWithoutExtension();

    std::unique_ptr<juce::AudioFormatReader> sourceReader(formats.createReaderFor(source));
    std::unique_ptr<juce::AudioFormatReader> copyReader(formats.createReaderFor(copy));
    if (sourceReader == nullptr || copyReader == nullptr)
        return false;

    const double rate = sourceReader->sampleRate;
    const auto frames = juce::jmax<juce::int64>(0, sourceReader->lengthInSamples);
    // 480000 frames at 48000 Hz give 10 seconds. loopEnd is kept in seconds, but length in frames.
    const double seconds = rate > 0.0 ? static_cast<double>(frames) / rate : 0.0;
    song->sourceSampleRate = rate;
    // Without a usable rate the duration is unknown, so the automation models keep the one they
    // have.
    if (rate > 0.0)
    {
        song->automations->GetInputDriveModel().SetDuration(static_cast<float>(seconds));
        song->automations->GetPushModel().SetDuration(static_cast<float>(seconds));
    }
    song->sourceBitDepth = static_cast<int>(sourceReader->bitsPerSample);
    song->sourceBitRate = 0;
    song->length = frames;
    song->loopBegin = 0.0;
    song->loopEnd = seconds;
    // ".WAV" is stored as "wav".
    song->sourceExtension = source.getFileExtension().toLowerCase().trimCharactersAtStart(".");
    song->sampleRate = copyReader->sampleRate;
    return true;
}
} // namespace QuellanMasteringDesktop
