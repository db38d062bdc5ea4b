#pragma once

// What the project, song and presets tests share: a settings folder of their
// own, files read and written through the scrambled storage, keys in order,
// and a way to make a folder unwritable even for root.
#include <model/Crypt.h>
#include <model/ModelEnvironment.h>
#include <model/Styles.h>

#include <support/TempFolder.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// Readable failure messages.
inline void PrintTo(const StringArray& strings, std::ostream* os)
{
    *os << "{" << strings.joinIntoString(", ") << "}";
}
inline void PrintTo(const var& value, std::ostream* os)
{
    *os << JSON::toString(value, true);
}
} // namespace juce

namespace QuellanTest
{
inline juce::File ToFile(const std::filesystem::path& path)
{
    return juce::File(juce::String(path.string()));
}

// The settings folder is a temporary folder; the thumbnail cache is a counter.
class TestEnvironment : public QuellanMasteringDesktop::ModelEnvironment
{
public:
    TestEnvironment() { settings.createDirectory(); }

    juce::File GetSettingsFolder() const override { return settings; }
    void ClearThumbnailCache() override { ++cacheClears; }

    TempFolder folder;
    juce::File settings = ToFile(folder.path).getChildFile("settings");
    int cacheClears = 0;
};

// A song import's surroundings: the environment, the factory styles and a
// folder of source files.
class ImportTest : public ::testing::Test
{
protected:
    juce::File SourceFile(const juce::String& name) { return ToFile(mSources.path).getChildFile(name); }

    TestEnvironment mEnvironment;
    QuellanMasteringDesktop::Styles mStyles;
    TempFolder mSources;
};

inline juce::var ReadStored(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return {};
    return QuellanMasteringDesktop::Crypt::Decode(&stream);
}

inline void WriteStored(const juce::File& file, const juce::var& value)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    QuellanMasteringDesktop::Crypt::Encode(&stream, value);
}

// Property names of an object in their stored order.
inline juce::StringArray KeysOf(const juce::var& object)
{
    juce::StringArray keys;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            keys.add(property.name.toString());
    return keys;
}

// Names of the files in a folder, sorted; hidden files included.
inline juce::StringArray FilesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
        names.add(entry.getFile().getFileName());
    names.sort(false);
    return names;
}

// The test signal of a channel: a different tone per channel, so a swapped
// or silent channel shows.
inline float TestSample(int channel, juce::int64 frame, double rate)
{
    const double frequency = 220.0 * (channel + 1);
    return static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency
                                             * static_cast<double>(frame) / rate));
}

// An audio file of the given format ("wav", "aiff", "flac", "ogg").
inline bool WriteTestAudio(const juce::File& file, const juce::String& extension, int channels, int bits,
                           double rate, int frames)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (extension == "wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (extension == "aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == "flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (extension == "ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    const int quality = extension == "ogg" ? 5 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, TestSample(c, i, rate));
    return writer->writeFromAudioSampleBuffer(buffer, 0, frames);
}

// Makes a folder read-only for as long as it lives. Root ignores permissions,
// so a root test process also takes on an unprivileged identity meanwhile.
class ScopedReadOnlyFolder
{
public:
    explicit ScopedReadOnlyFolder(const juce::File& folder) : mPath(folder.getFullPathName().toStdString())
    {
        ::chmod(mPath.c_str(), 0555);
        if (::geteuid() == 0)
            mDropped = ::seteuid(scNobody) == 0;
    }
    ~ScopedReadOnlyFolder()
    {
        if (mDropped)
        {
            [[maybe_unused]] const int ignored = ::seteuid(0);
        }
        ::chmod(mPath.c_str(), 0755);
    }
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

    // False when the process is root and could not give up root.
    bool IsEffective() const { return ::geteuid() != 0; }

private:
    static constexpr uid_t scNobody = 65534;
    std::string mPath;
    bool mDropped = false;
};
} // namespace QuellanTest
