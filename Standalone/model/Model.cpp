/*
 * Forwards preset loading and saving to the presets list, passing the file only on load; the
 * environment must outlive the model.
 */
#include "model/Model.h"

namespace QuellanMasteringDesktop
{
Model::Model(ModelEnvironment& environment) : mEnvironment(environment), mProject(environment) {}

Model::~Model() = default;

juce::File Model::GetPresetsFile() const
{
    return Presets::GetPresetsFile(mEnvironment);
}

void Model::LoadPresets()
{
    mPresets.LoadFile(GetPresetsFile());
}

void Model::SavePresets()
{
    mPresets.SaveFile();
}
} // namespace QuellanMasteringDesktop
