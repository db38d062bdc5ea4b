/*
 * Replaces the popup of two combo box types with a menu that has a separator after each item. Both
 * showPopup overrides go through the same static helpers, which fill the menu, show it
 * asynchronously and write the choice back to the box.
 */
#include "ComboBox.h"

namespace QuellanMasteringDesktop
{
ComboBox::~ComboBox() = default;
DialogComboBox::~DialogComboBox() = default;

void ComboBox::AddItemsWithSeparators(const juce::ComboBox& box, juce::PopupMenu& menu)
{
    const int count = box.getNumItems();
    if (count == 0)
    {
        // The placeholder is disabled, so its id 1 cannot come back as a choice.
        menu.addItem(1, box.getTextWhenNoChoicesAvailable(), false, false);
        return;
    }
    const int selectedId = box.getSelectedId();
    for (int i = 0; i < count; ++i)
    {
        const int id = box.getItemId(i);
        // The menu reuses the box's item ids, so the menu result can go straight to setSelectedId.
        menu.addItem(id, box.getItemText(i), box.isItemEnabled(id), id == selectedId);
        menu.addSeparator();
    }
}

void ComboBox::ShowPopupWithSeparators(juce::ComboBox& box)
{
    juce::PopupMenu menu;
    AddItemsWithSeparators(box, menu);
    auto& lf = box.getLookAndFeel();
    menu.setLookAndFeel(&lf);

    // The box's label is its first child: JUCE positions the menu against it.
    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if ((label = dynamic_cast<juce::Label*>(child)) != nullptr)
            break;
    auto options = label != nullptr ? lf.getOptionsForComboBoxPopupMenu(box, *label)
                                    : juce::PopupMenu::Options().withTargetComponent(&box);

    // The box may be deleted while the menu is open; the safe pointer is then null.
    juce::Component::SafePointer<juce::ComboBox> safeBox(&box);
    menu.showMenuAsync(options, [safeBox](int result) {
        if (auto* b = safeBox.getComponent())
        {
            // Needed even after a dismissal (result 0): it clears JUCE's menu-active flag, without
            // which a click would not open the popup again.
            b->hidePopup();
            if (result != 0)
                b->setSelectedId(result);
        }
    });
}

void ComboBox::showPopup() { ShowPopupWithSeparators(*this); }
void ComboBox::addItemsToMenu(juce::PopupMenu& menu) const { AddItemsWithSeparators(*this, menu); }

void DialogComboBox::showPopup() { QuellanMasteringDesktop::ComboBox::ShowPopupWithSeparators(*this); }
void DialogComboBox::addItemsToMenu(juce::PopupMenu& menu) const { QuellanMasteringDesktop::ComboBox::AddItemsWithSeparators(*this, menu); }
} // namespace QuellanMasteringDesktop
