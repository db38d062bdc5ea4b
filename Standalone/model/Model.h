#pragma once

#include "model/ModelEnvironment.h"
#include "model/Presets.h"
#include "model/Project.h"
#include "model/Styles.h"

namespace QuellanMasteringDesktop
{
// The open project, the factory styles and the view of the user presets, as
// the main window content holds them. Message thread only.
class Model
{
public:
    explicit Model(ModelEnvironment& environment = ModelEnvironment::GetDefault());
    ~Model();

    // The presets file in the settings folder: read once at start-up, then
    // written after every change of the list.
    juce::File GetPresetsFile() const;
    void LoadPresets();
    void SavePresets();

    Project& GetProject() { return mProject; }
    Styles& GetStyles() { return mStyles; }
    Presets& GetPresets() { return mPresets; }

private:
    ModelEnvironment& mEnvironment;
    Project mProject;
    Styles mStyles;
    Presets mPresets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Model)
};
} // namespace QuellanMasteringDesktop
