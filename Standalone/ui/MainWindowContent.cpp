/*
 * Draws the main window's background from three images, placed by a layout that depends on the GUI
 * size. A size change loads the images and paint only draws them. Command calls go straight to the
 * audio base class.
 */
#include "MainWindowContent.h"

#include "GUIResolution.h"
#include "SkinImages.h"
#include "lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
namespace
{
// The two y values are the top edges of the control panel and the bottom bar, in pixels.
struct Layout
{
    int width, height, controlPanelY, bottomBarY;
};

// Any resolution other than scSmall gets the large layout. In the small one the bottom bar takes
// the last 47 pixels, from 613 to 660.
Layout LayoutFor(int resolution)
{
    if (resolution == GUIResolution::scSmall)
        return {880, 660, 326, 613};
    return {1024, 768, 379, 713};
}
} // namespace

MainWindowContent::MainWindowContent()
{
    const auto layout = LayoutFor(GUIResolution::GetInstance().GetResolution());
    // Changing the size calls resized(), which loads the images before the first paint.
    setSize(layout.width, layout.height);
}

MainWindowContent::~MainWindowContent() = default;

void MainWindowContent::paint(juce::Graphics& g)
{
    const auto layout = LayoutFor(GUIResolution::GetInstance().GetResolution());
    g.fillAll(DialogLookAndFeel::gcDialogBackgroundColor);
    // An image that could not be loaded is skipped, and the fill colour shows in its place.
    if (mTopBackground.isValid())
        g.drawImageAt(mTopBackground, 0, 0);
    if (mControlsBackground.isValid())
        g.drawImageAt(mControlsBackground, 0, layout.controlPanelY);
    if (mBottomBackground.isValid())
        g.drawImageAt(mBottomBackground, 0, layout.bottomBarY);
}

void MainWindowContent::resized()
{
    mTopBackground = SkinImages::Load("BackgroundTop");
    mControlsBackground = SkinImages::Load("AudioControlsBackground");
    mBottomBackground = SkinImages::Load("BackgroundBottom");
    repaint();
}

// The application hands its unknown commands to this content, so the chain
// ends here rather than going back to the application.
juce::ApplicationCommandTarget* MainWindowContent::getNextCommandTarget() { return nullptr; }
void MainWindowContent::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    AudioAppComponent::getAllCommands(commands);
}
void MainWindowContent::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    AudioAppComponent::getCommandInfo(commandID, result);
}
bool MainWindowContent::perform(const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    return AudioAppComponent::perform(info);
}

bool MainWindowContent::AuthorizedToClose() { return true; }
} // namespace QuellanMasteringDesktop
