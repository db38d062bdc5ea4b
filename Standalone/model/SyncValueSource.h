#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
// A value source whose listeners run at once on the thread that sets it, and
// only when the value really changes (same value of another type counts as a
// change, so an int 1 replacing a double 1.0 is reported).
class SyncValueSource : public juce::Value::ValueSource
{
public:
    explicit SyncValueSource(const juce::var& initialValue = {});
    ~SyncValueSource() override;

    juce::var getValue() const override;
    void setValue(const juce::var& newValue) override;

private:
    juce::var mValue;
    bool mSynchronous = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SyncValueSource)
};
} // namespace QuellanMasteringDesktop
