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
};
} // namespace

ModelEnvironment& ModelEnvironment::GetDefault()
{
    static ApplicationEnvironment sEnvironment;
    return sEnvironment;
}
} // namespace QuellanMasteringDesktop
