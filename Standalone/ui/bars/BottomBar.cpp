/*
 * Lays out the transport controls for two GUI sizes. The constructor sets up behaviour that does
 * not depend on size, while resized() chooses bounds, font and images, so the bar has no pictures
 * until it has been given a size.
 */
#include "BottomBar.h"

#include "engine/AudioAppComponent.h"
#include "ui/skin/GUIResolution.h"
#include "ui/skin/SkinImages.h"
#include "ui/bars/BarImages.h"

namespace QuellanMasteringDesktop
{
BottomBar::BottomBar(juce::ApplicationCommandManager& commandManager)
{
    static const juce::Colour scLabelColor(212, 193, 152);
    mTimeLabel.setColour(juce::Label::textColourId, scLabelColor);
    mTimeLabel.setJustificationType(juce::Justification::centred);
    // A click runs the command through the manager, and the final true lets JUCE build the tooltip
    // from the command's description.
    mRewindButton.setCommandToTrigger(&commandManager, AudioAppComponent::CommandRewind, true);
    // Play and loop flip their toggle state on each click, and the "On" image stays while the
    // state is on.
    mPlayButton.setClickingTogglesState(true);
    mLoopButton.setClickingTogglesState(true);
    mAutomationModeButton.mPopupPlacement = MultipleStatesButton::scPlacementAbove;
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &mTimeLabel, &mRewindButton, &mPlayButton, &mLoopButton, &mAutomationModeButton})
    {
        child->setWantsKeyboardFocus(false);
        addAndMakeVisible(child);
    }
}

BottomBar::~BottomBar() = default;

void BottomBar::resized()
{
    const bool small = GUIResolution::GetInstance().GetResolution() == GUIResolution::scSmall;
    mTimeLabel.setBounds(small ? juce::Rectangle<int>(9, 8, 138, 31) : juce::Rectangle<int>(10, 9, 161, 36));
    mTimeLabel.setFont(juce::Font(small ? 24.0f : 28.0f));
    mRewindButton.setBounds(small ? juce::Rectangle<int>(328, 9, 66, 31) : juce::Rectangle<int>(382, 10, 77, 36));
    mPlayButton.setBounds(small ? juce::Rectangle<int>(407, 9, 66, 31) : juce::Rectangle<int>(474, 10, 77, 36));
    mLoopButton.setBounds(small ? juce::Rectangle<int>(486, 9, 66, 31) : juce::Rectangle<int>(565, 10, 77, 36));
    mAutomationModeButton.setBounds(small ? juce::Rectangle<int>(767, 9, 100, 31)
                                          : juce::Rectangle<int>(893, 10, 116, 36));

    BarImages::Apply(mRewindButton, SkinImages::Load("RewindOff"), SkinImages::Load("RewindOn"));
    BarImages::Apply(mPlayButton, SkinImages::Load("PlayOff"), SkinImages::Load("PlayOn"));
    BarImages::Apply(mLoopButton, SkinImages::Load("LoopOff"), SkinImages::Load("LoopOn"));

    // A new GUI size swaps in the other image set; the shown state follows.
    mAutomationModeButton.mStates.clear();
    // AddState only appends, so without the clear above a second resize would leave eight entries.
    // Ids start at 1 because AddState refuses 0. With a value of 3, the button takes its new
    // picture when "AutomationTouch" is added.
    const char* const modes[] = {"AutomationOff", "AutomationRead", "AutomationTouch", "AutomationWrite"};
    for (int id = 1; id <= 4; ++id)
        mAutomationModeButton.AddState(id, SkinImages::Load(modes[id - 1]));
}
} // namespace QuellanMasteringDesktop
