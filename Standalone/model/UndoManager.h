#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
// A song's undo history, shared by reference with the engines that play it.
class UndoManager : public juce::UndoManager, public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<UndoManager>;

    UndoManager(int maxNumberOfUnitsToKeep, int minimumTransactionsToKeep)
        : juce::UndoManager(maxNumberOfUnitsToKeep, minimumTransactionsToKeep)
    {
    }
};
} // namespace QuellanMasteringDesktop
