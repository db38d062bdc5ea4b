#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

    // Runs work that may take a while (copying a song into the project) and
    // returns when it is done. The work touches only files and reports its
    // progress from 0 to 1. Here it runs on the calling thread; the
    // application runs it on a thread behind a progress window, so that the
    // message thread never stalls without feedback.
    using ProgressFunction = std::function<void(double)>;
    virtual void RunWithProgress(const juce::String& title, const std::function<void(const ProgressFunction&)>& work)
    {
        juce::ignoreUnused(title);
        work([](double) {});
    }

    // The running Application's settings folder and Waveform's cache;
    // defined by the application shell, not by the model.
    static ModelEnvironment& GetDefault();
};
} // namespace QuellanMasteringDesktop
