// The shell's side of the model's and the engine's seams: each names what it
// needs of the application, and the application provides it here.
#include "engine/EngineEnvironment.h"
#include "model/ModelEnvironment.h"

#include "ProductInfo.h"
#include "ui/app/Application.h"
#include "ui/app/UserSettings.h"
#include "ui/controls/AudioControlsEditor.h"
#include "ui/waveform/Waveform.h"

#include <atomic>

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

    void RunWithProgress(const juce::String& title, const std::function<void(const ProgressFunction&)>& work) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
        {
            ModelEnvironment::RunWithProgress(title, work);
            return;
        }
        struct Worker final : juce::Thread
        {
            explicit Worker(const std::function<void(const ProgressFunction&)>& job) : juce::Thread("Song copy"), mJob(job) {}
            void run() override
            {
                mJob([this](double value) { progress = value; });
            }
            const std::function<void(const ProgressFunction&)>& mJob;
            std::atomic<double> progress{0.0};
        } worker(work);
        worker.startThread();
        // Most files are done in a moment; a longer one shows a modal
        // progress window, which also keeps the user's clicks out meanwhile.
        if (worker.waitForThreadToExit(scQuietWaitMs))
            return;
        juce::AlertWindow window(title, {}, juce::MessageBoxIconType::NoIcon);
        double shown = 0.0;
        window.addProgressBarComponent(shown);
        window.centreAroundComponent(nullptr, window.getWidth(), window.getHeight());
        window.enterModalState(true);
        while (worker.isThreadRunning())
        {
            shown = worker.progress;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
        window.exitModalState(0);
    }

private:
    static constexpr int scQuietWaitMs = 300;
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
