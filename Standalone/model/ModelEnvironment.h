#pragma once

#include <juce_core/juce_core.h>

namespace QuellanMasteringDesktop
{
// What the model needs of the application around it: the folder of the user
// settings (the presets file and the temporary projects live there) and the
// waveform view's thumbnail cache, which must forget the old project's files.
// Tests hand the model their own; the application uses GetDefault().
class ModelEnvironment
{
public:
    virtual ~ModelEnvironment() = default;

    virtual juce::File GetSettingsFolder() const = 0;
    virtual void ClearThumbnailCache() = 0;

    // The running Application's settings folder and Waveform's cache;
    // defined by the application shell, not by the model.
    static ModelEnvironment& GetDefault();
};
} // namespace QuellanMasteringDesktop
