// The shell's side of the model's and the engine's seams: each names what it
// needs of the application, and the application provides it here.
#include "engine/EngineEnvironment.h"
#include "model/ModelEnvironment.h"

#include "ProductInfo.h"
#include "ui/Application.h"
#include "ui/UserSettings.h"
#include "ui/controls/AudioControlsEditor.h"
#include "ui/waveform/Waveform.h"

namespace QuellanMasteringDesktop
{
namespace
{
class ApplicationEnvironment final : public ModelEnvironment
{
public:
    juce::File GetSettingsFolder() const override
    {
        if (auto* app = Application::GetInstance())
            if (auto* settings = app->GetApplicationProperties().getUserSettings())
                return settings->getFile().getParentDirectory();
        // Without the application object (a tool or a test of the shell) the
        // same place the application would use.
        return UserSettings::MakeOptions(gcProductName).getDefaultFile().getParentDirectory();
    }

    void ClearThumbnailCache() override { Waveform::sThumbnailCache.clear(); }
};

// Asked each time, so an engine built before the application object (or
// without one) sees none rather than a stale one.
class ApplicationEngineEnvironment final : public EngineEnvironment
{
public:
    juce::ApplicationProperties* GetUserSettings() override
    {
        auto* app = Application::GetInstance();
        return app != nullptr ? &app->GetApplicationProperties() : nullptr;
    }

    juce::ApplicationCommandManager* GetCommandManager() override
    {
        auto* app = Application::GetInstance();
        return app != nullptr ? &app->GetCommandManager() : nullptr;
    }

    juce::ApplicationCommandTarget* GetNextCommandTarget() override { return Application::GetInstance(); }

    juce::AudioProcessorEditor* CreateEditor(AudioControlsProcessor& processor) override
    {
        return new AudioControlsEditor(processor);
    }
};
} // namespace

ModelEnvironment& ModelEnvironment::GetDefault()
{
    static ApplicationEnvironment sEnvironment;
    return sEnvironment;
}

EngineEnvironment& EngineEnvironment::GetDefault()
{
    static ApplicationEngineEnvironment sEnvironment;
    return sEnvironment;
}
} // namespace QuellanMasteringDesktop
