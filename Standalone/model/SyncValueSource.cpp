/*
 * Stores one value and reports each real change to the Value objects that share this source.
 */
#include "model/SyncValueSource.h"

namespace QuellanMasteringDesktop
{
SyncValueSource::SyncValueSource(const juce::var& initialValue) : mValue(initialValue) {}

SyncValueSource::~SyncValueSource() = default;

juce::var SyncValueSource::getValue() const
{
    return mValue;
}

void SyncValueSource::setValue(const juce::var& newValue)
{
    if (newValue.equalsWithSameType(mValue))
        return;
    // Stored before the message goes out, so listeners read the new value.
    mValue = newValue;
    sendChangeMessage(mSynchronous);
}
} // namespace QuellanMasteringDesktop
