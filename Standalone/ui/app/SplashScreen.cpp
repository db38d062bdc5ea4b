/*
 * Builds the information dialog and handles its closing. The window creates the panel, fits itself
 * around it and owns it, while the panel paints its images and text at fixed positions. A click on
 * the panel goes up to the window's close method, which ends any modal state and then tells the
 * listeners in reverse order of registration.
 */
#include "SplashScreen.h"

#include "ProductInfo.h"
#include "ui/skin/SkinImages.h"
#include "ui/lookandfeel/DialogLookAndFeel.h"

namespace QuellanMasteringDesktop
{
SplashScreenPanel::SplashScreenPanel()
    : mProductLogo(SkinImages::LoadSingle("InfoDialogQuellanLogo_png")),
      mMakerLogo(SkinImages::LoadSingle("InfoDialogOrvLogo_png")),
      mLink(gcMakerWebAddress, juce::URL(gcMakerWebSite))
{
    mLink.setFont(DialogLookAndFeel::getGlobalFont(false).withHeight(14.0f), false, juce::Justification::left);
    mLink.setColour(juce::HyperlinkButton::textColourId, juce::Colours::white);
    addAndMakeVisible(mLink);
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
}

SplashScreenPanel::~SplashScreenPanel()
{
    // JUCE expects no component to refer to a look and feel that is being destroyed, so the shared
    // instance is released here.
    setLookAndFeel(nullptr);
}

juce::String SplashScreenPanel::GetVersionText()
{
    return juce::String("Version ") + gcProductVersion + " (" + gcBuildCode + ")";
}

juce::String SplashScreenPanel::GetAboutText()
{
    const juce::String product(gcProductName);
    const juce::String maker(gcCompanyName);
    const juce::String tm = juce::String::charToString(static_cast<juce::juce_wchar>(0x2122));
    return juce::String::charToString(static_cast<juce::juce_wchar>(0x00a9)) + " 2024-2026 " + maker
           + ". All rights reserved.\n"
             "\n\n\n"
           + product + tm + " is brought to you by " + maker + ".\n"
           + "Find our other software for mixing and mastering engineers at:\n"
           + "\n" + product + " is a trademark of " + maker
           + ". Other names shown are the property of their respective owners.";
}

void SplashScreenPanel::resized()
{
    // At 14 pixels a line, the blank seventh line of the About text starts at 100 + 6 * 14 = 184,
    // and this strip lays the link over it. Changing the line breaks before it means moving the
    // link too.
    mLink.setBounds(60, 181, getWidth(), 20);
}

void SplashScreenPanel::mouseDown(const juce::MouseEvent&)
{
    // Closing can delete the window and this panel with it, so nothing may follow the call.
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(getParentComponent()))
        window->closeButtonPressed();
}

void SplashScreenPanel::paint(juce::Graphics& g)
{
    g.fillAll(DialogLookAndFeel::gcDialogBackgroundColor);
    if (mProductLogo.isValid())
        g.drawImageAt(mProductLogo, 60, 21);
    if (mMakerLogo.isValid())
        g.drawImageAt(mMakerLogo, 100, 320);

    g.setFont(DialogLookAndFeel::getGlobalFont(false).withHeight(14.0f));
    g.setColour(juce::Colours::white);
    g.drawFittedText(GetVersionText(), 30, 100, 462, 14, juce::Justification::right, 1, 0.0f);
    g.drawFittedText(GetAboutText(), 30, 100, 462, 400, juce::Justification::left, 10, 0.0f);
}

//==============================================================================
SplashScreenWindow::SplashScreenWindow() : juce::DocumentWindow("Info", DialogLookAndFeel::gcDialogBackgroundColor, 0, false)
{
    setLookAndFeel(&DialogLookAndFeel::GetInstance());
    setUsingNativeTitleBar(false);
    setTitleBarHeight(26);
    mPanel = new SplashScreenPanel();
    // The panel's size and the title bar height have to be set first, because the true passed
    // below fits the window around them.
    mPanel->setSize(522, 395);
    setContentOwned(mPanel, true);
}

SplashScreenWindow::~SplashScreenWindow()
{
    mListeners.clear();
    // This deletes the owned panel, so mPanel must not be used afterwards.
    clearContentComponent();
    setLookAndFeel(nullptr);
}

int SplashScreenWindow::getDesktopWindowStyleFlags() const
{
    return juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow;
}

void SplashScreenWindow::closeButtonPressed()
{
    exitModalState(0);
    // The first-added listener (the main window content) deletes this window
    // during its call, so nothing of the window is touched after it.
    for (int i = mListeners.size() - 1; i >= 0;)
    {
        auto* listener = mListeners.getUnchecked(i);
        if (i == 0)
        {
            listener->SplashScreenWindowClosed();
            return;
        }
        listener->SplashScreenWindowClosed();
        i = juce::jmin(i - 1, mListeners.size() - 1);
    }
}

void SplashScreenWindow::AddListener(Listener* listener)
{
    // Skipping repeats keeps the first listener at index 0, the one place from which
    // closeButtonPressed lets the window be deleted.
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}
} // namespace QuellanMasteringDesktop
