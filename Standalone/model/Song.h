#pragma once

#include "model/Automations.h"
#include "model/Preset.h"
#include "model/UndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
// One song of a project: its title, loop, last chain settings, automation and
// the facts of the file it was imported from. Its audio copy and its song
// file lie in the project folder, named by the hash. The members are read and
// written directly by the engines and the user interface.
class Song
{
public:
    static const juce::String scDefaultTitle;
    static constexpr int scFileVersion = 1;

    Song();
    ~Song();

    void Reset();

    // The song file's object. The hash is not part of it.
    juce::Result Save(juce::var& data) const;
    juce::Result Load(const juce::var& data);

    // length / source sample rate, or 0 without a rate.
    double GetLengthInSeconds() const;

    juce::Value title;
    juce::Value looped;
    juce::Value loopBegin; // seconds
    juce::Value loopEnd;   // seconds
    Preset lastSettings;
    juce::String lastPresetTitle;
    Automations::Ptr automations;
    juce::Value automationMode; // AutomationMode
    juce::String file;          // base name of the audio copy, without ".wav"
    UndoManager::Ptr undoManager;
    juce::Uuid songId;
    juce::String hash;
    double sourceSampleRate = 0.0;
    int sourceBitDepth = 0;
    int sourceBitRate = 0;
    juce::int64 length = 0; // sample frames of the source
    double sampleRate = 0.0; // of the audio copy
    juce::String sourceExtension;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Song)
};
} // namespace QuellanMasteringDesktop
