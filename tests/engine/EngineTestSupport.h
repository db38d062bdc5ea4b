#pragma once

// What the engine tests share: WAV songs written into a temporary folder,
// user settings of their own and a prepared engine; the message loop is the
// window tests' (support/ui/MessageLoop.h).
#include <engine/Engine.h>

#include <support/TempFolder.h>
#include <support/ui/MessageLoop.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace QuellanTest
{
inline juce::File ToFile(const std::filesystem::path& path) { return juce::File(juce::String(path.string())); }

// A stereo WAV of frames samples; sample(channel, frame) gives each value.
inline void WriteWav(const juce::File& file, double rate, int bits, juce::int64 frames,
                     const std::function<float(int, juce::int64)>& sample)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, 2, bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    juce::AudioBuffer<float> block(2, 4096);
    for (juce::int64 done = 0; done < frames;)
    {
        const int n = static_cast<int>(std::min<juce::int64>(4096, frames - done));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample(c, i, sample(c, done + i));
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(block, 0, n));
        done += n;
    }
}

// Prepares the engine's transport and processor the way the device host does.
inline void PrepareEngine(QuellanMasteringDesktop::Engine& engine, double rate, int block)
{
    engine.PrepareToPlay(block, rate);
    engine.GetProcessor().setPlayConfigDetails(2, 2, rate, block);
    engine.GetProcessor().prepareToPlay(rate, block);
}

// User settings in a folder of their own.
class TestSettings
{
public:
    TestSettings()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "settings";
        options.filenameSuffix = ".properties";
        options.folderName = ToFile(folder.path).getFullPathName();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        properties.setStorageParameters(options);
    }
    juce::PropertiesFile& Settings() { return *properties.getUserSettings(); }

    TempFolder folder;
    juce::ApplicationProperties properties;
};
} // namespace QuellanTest

#include <engine/EngineEnvironment.h>
#include <engine/ExportEngine.h>
#include <model/ModelEnvironment.h>

namespace QuellanTest
{
// The model's settings folder in a temporary folder; no thumbnail cache.
class EngineTestEnvironment : public QuellanMasteringDesktop::ModelEnvironment
{
public:
    EngineTestEnvironment() { settings.createDirectory(); }
    juce::File GetSettingsFolder() const override { return settings; }
    void ClearThumbnailCache() override {}

    TempFolder folder;
    juce::File settings = ToFile(folder.path).getChildFile("settings");
};

// What the engine asks of the application, from the test: its own settings
// and command manager, a command target to chain to, and an editor factory
// that counts its calls.
class EngineTestHost : public QuellanMasteringDesktop::EngineEnvironment
{
public:
    EngineTestHost(juce::ApplicationProperties* properties = nullptr,
                   juce::ApplicationCommandManager* commandManager = nullptr)
        : userSettings(properties), commands(commandManager)
    {
    }
    juce::ApplicationProperties* GetUserSettings() override { return userSettings; }
    juce::ApplicationCommandManager* GetCommandManager() override { return commands; }
    juce::ApplicationCommandTarget* GetNextCommandTarget() override { return nextTarget; }
    juce::AudioProcessorEditor* CreateEditor(QuellanMasteringDesktop::AudioControlsProcessor&) override
    {
        ++editorsMade;
        return nullptr;
    }

    juce::ApplicationProperties* userSettings;
    juce::ApplicationCommandManager* commands;
    juce::ApplicationCommandTarget* nextTarget = nullptr;
    int editorsMade = 0;
};
// What an export engine reported at its end.
class ResultListener : public QuellanMasteringDesktop::ExportEngineListener
{
public:
    void ExportEngineEnded() override { ended = true; }
    void ExportEngineFailed(juce::String why) override
    {
        failed = true;
        reason = why;
    }
    bool ended = false, failed = false;
    juce::String reason;
};
} // namespace QuellanTest
