// The shell's side of the model's seam: the model names what it needs of
// the application, and the application provides it here.
#include "model/ModelEnvironment.h"

#include "ProductInfo.h"
#include "ui/Application.h"
#include "ui/UserSettings.h"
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

    void RunWithProgress(const juce::String& title, const std::function<void(const ProgressFunction&)>& work) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
        {
            ModelEnvironment::RunWithProgress(title, work);
            return;
        }
        // The framework's standard progress window; no cancel button, as the
        // work leaves nothing behind when it fails and stops on its own.
        struct Task final : juce::ThreadWithProgressWindow
        {
            Task(const juce::String& text, const std::function<void(const ProgressFunction&)>& job)
                : juce::ThreadWithProgressWindow(text, true, false), mJob(job)
            {
            }
            void run() override
            {
                mJob([this](double progress) { setProgress(progress); });
            }
            const std::function<void(const ProgressFunction&)>& mJob;
        } task(title, work);
        task.runThread();
    }
};
} // namespace

ModelEnvironment& ModelEnvironment::GetDefault()
{
    static ApplicationEnvironment sEnvironment;
    return sEnvironment;
}
} // namespace QuellanMasteringDesktop
