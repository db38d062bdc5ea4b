#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// Combo boxes whose popup puts a separator after every item (the setup
// dialog uses ComboBox, the export dialog DialogComboBox). JUCE builds the
// popup inside showPopup, so that is where the menu is replaced.
class ComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    ~ComboBox() override;

    void showPopup() override;

    // The items in order, each followed by a separator; an empty box gives
    // one disabled item with the no-choices text.
    void addItemsToMenu(juce::PopupMenu& menu) const;

    // Shared by both boxes.
    static void AddItemsWithSeparators(const juce::ComboBox& box, juce::PopupMenu& menu);
    static void ShowPopupWithSeparators(juce::ComboBox& box);
};

class DialogComboBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    ~DialogComboBox() override;

    void showPopup() override;
    void addItemsToMenu(juce::PopupMenu& menu) const;
};
} // namespace QuellanMasteringDesktop
