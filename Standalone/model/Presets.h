#pragma once

#include "model/Preset.h"

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
class ModelEnvironment;

// The user's presets: one list for the whole process, and a view of it (the
// selected preset and the names for the menus). Once the presets file has
// been read, every change of the list is written to it at once, so that a
// crash loses nothing. Message thread only.
class Presets
{
public:
    static juce::Array<Preset> mPresets;

    static constexpr int scFileVersion = 2;
    static constexpr const char* scFileName = "presets.qdrd";

    Presets();
    ~Presets();

    // Appends a copy; the selection is left to the caller.
    juce::Result AddPreset(const Preset& preset);
    // An index outside the list removes nothing.
    void RemovePreset(int index);
    // index must be valid. An empty name is accepted.
    juce::Result RenamePreset(int index, const juce::String& name);
    // Overwrites the settings of the preset at a valid index, keeping its name.
    void ReplacePreset(int index, const Preset& preset);
    void UpdateNames();

    // The object of the presets file. Load takes every entry as it stands.
    void Load(const juce::var& data);
    void Save(juce::var& data) const;

    // "presets.qdrd" in the settings folder.
    static juce::File GetPresetsFile(const ModelEnvironment& environment);
    // Reads the file (a missing one leaves the list empty) and keeps it as the
    // list's storage. A file that cannot be read is first moved aside, so the
    // next write does not destroy it; when even that fails the file is not
    // written in this run.
    void LoadFile(const juce::File& file);
    // Writes the list to its storage; false when there is none or the write
    // failed (the previous file then stays as it was).
    bool SaveFile() const;

    juce::Value& GetCurrentPresetValue() { return mCurrentPreset; }
    juce::Value& GetNamesValue() { return mNames; }
    int GetCurrentPreset() const { return static_cast<int>(mCurrentPreset.getValue()); }

private:
    void ListChanged();

    juce::Value mCurrentPreset;
    juce::Value mNames;
    juce::File mStorage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Presets)
};
} // namespace QuellanMasteringDesktop
