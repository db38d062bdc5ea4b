/*
 * Keeps the presets in one static array that all instances share, while the selection, the menu
 * names and the storage file belong to each instance. Adding, removing, renaming and replacing
 * edit the array and then go through ListChanged, which rebuilds the names and writes the file.
 * That write needs LoadFile to have run first, because it sets the storage SaveFile writes to.
 * Load and Save convert between the array and the var object that is stored.
 */
#include "model/Presets.h"

#include "model/Crypt.h"
#include "model/ModelEnvironment.h"
#include "model/ProjectFiles.h"
#include "model/SyncValueSource.h"

namespace QuellanMasteringDesktop
{
namespace
{
const char* const scDuplicateName = "A preset with the same name already exists";

bool HasPresetNamed(const juce::String& name)
{
    for (const auto& preset : Presets::mPresets)
        if (preset.name == name)
            return true;
    return false;
}
} // namespace

juce::Array<Preset> Presets::mPresets;

// -1 stands for no selection; a load and the removal of the selected preset set it again.
Presets::Presets() : mCurrentPreset(new SyncValueSource(-1)) {}

Presets::~Presets() = default;

juce::Result Presets::AddPreset(const Preset& preset)
{
    if (preset.name.isEmpty())
        return juce::Result::fail("Invalid preset name");
    if (HasPresetNamed(preset.name))
        return juce::Result::fail(scDuplicateName);
    mPresets.add(preset);
    ListChanged();
    return juce::Result::ok();
}

void Presets::RemovePreset(int index)
{
    if (GetCurrentPreset() == index)
        mCurrentPreset = -1;
    mPresets.remove(index);
    ListChanged();
}

juce::Result Presets::RenamePreset(int index, const juce::String& name)
{
    if (HasPresetNamed(name))
        return juce::Result::fail(scDuplicateName);
    if (!juce::isPositiveAndBelow(index, mPresets.size()))
        return juce::Result::fail("Invalid preset");
    mPresets.getReference(index).name = name;
    ListChanged();
    return juce::Result::ok();
}

void Presets::ReplacePreset(int index, const Preset& preset)
{
    if (!juce::isPositiveAndBelow(index, mPresets.size()))
        return;
    auto& entry = mPresets.getReference(index);
    // entry is a reference into the list, so the assignment below overwrites the name too; it is
    // kept here and put back.
    const auto name = entry.name;
    entry = preset;
    entry.name = name;
    ListChanged();
}

void Presets::UpdateNames()
{
    // The names value holds a copy, not a view of the list, so it must be rebuilt after each
    // change.
    juce::Array<juce::var> names;
    for (const auto& preset : mPresets)
        names.add(preset.name);
    mNames = names;
}

void Presets::Load(const juce::var& data)
{
    mPresets.clear();
    if (const auto* entries = data.getProperty("presets", {}).getArray())
    {
        for (const auto& entry : *entries)
        {
            Preset preset;
            preset.Load(entry);
            mPresets.add(preset);
        }
        UpdateNames();
    }
    mCurrentPreset = -1;
}

void Presets::Save(juce::var& data) const
{
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the object from here on, so the raw pointer needs no delete.
    data = juce::var(object);
    object->setProperty("version", scFileVersion);
    juce::Array<juce::var> entries;
    for (const auto& preset : mPresets)
    {
        juce::var entry;
        preset.Save(entry);
        entries.add(entry);
    }
    object->setProperty("presets", entries);
}

juce::File Presets::GetPresetsFile(const ModelEnvironment& environment)
{
    return environment.GetSettingsFolder().getChildFile(scFileName);
}

void Presets::LoadFile(const juce::File& file)
{
    // Set before the check for existence, so that the first change of the list can create a
    // missing file.
    mStorage = file;
    if (!file.exists())
        return;

    juce::var data;
    {
        // The inner scope closes the stream before MoveAside renames the file, which Windows
        // refuses while it is open.
        juce::FileInputStream stream(file);
        if (stream.openedOk())
            data = Crypt::Decode(&stream);
    }
    if (data.getProperty("presets", {}).isArray())
    {
        Load(data);
        return;
    }

    // Damaged or unreadable: keep it for the user, start an empty list.
    mPresets.clear();
    mCurrentPreset = -1;
    // With an empty storage SaveFile returns false before it writes anything.
    if (ProjectFiles::MoveAside(file, "unreadable") == juce::File())
        mStorage = juce::File();
}

bool Presets::SaveFile() const
{
    if (mStorage == juce::File())
        return false;
    juce::var data;
    Save(data);
    return ProjectFiles::WriteScrambled(mStorage, data);
}

void Presets::ListChanged()
{
    UpdateNames();
    SaveFile();
}
} // namespace QuellanMasteringDesktop
