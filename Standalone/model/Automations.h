#pragma once

#include "model/AsyncSRSW.h"
#include "model/AutomationModel.h"
#include "model/ControlParameters.h"
#include "model/UndoManager.h"

#include <juce_data_structures/juce_data_structures.h>

namespace QuellanMasteringDesktop
{
// A song's two automation curves (input drive, push). Each outermost edit of
// either becomes one undo transaction and one copy published for the thread
// that plays the song. Also reads and writes the curves' part of the song file.
class Automations : public juce::ReferenceCountedObject, public AutomationModel::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Automations>;

    // Between a physical value and a normalised curve value.
    class Converter
    {
    public:
        virtual float Normalize(float physical) const = 0;
        virtual float Denormalize(float normalised) const = 0;

    protected:
        ~Converter() = default;
    };

    // The input drive parameter's dB
    class InputDriveConverter final : public Converter
    {
    public:
        float Normalize(float x) const override { return Control(ParamInputDriveL).Normalise(x); }
        float Denormalize(float n) const override { return Control(ParamInputDriveL).Denormalise(n); }
    };

    // The push parameter's percent in the song file's tenths, -10 to +10
    class PushConverter final : public Converter
    {
    public:
        float Normalize(float x) const override { return (x - scMinimum) / scSpan; }
        float Denormalize(float n) const override { return n * scSpan + scMinimum; }

    private:
        static constexpr float scMinimum = Control(ParamPush).minimum * kPushStoredPerPercent;
        static constexpr float scSpan = Control(ParamPush).Span() * kPushStoredPerPercent;
    };

    class SetAutomationAction : public juce::UndoableAction
    {
    public:
        SetAutomationAction(AutomationModel* target, const AutomationModel& before);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override;

        AutomationModel* mTarget;
        AutomationModel mBefore;
        AutomationModel mAfter;
        bool mFirstPerform = true;
    };

    explicit Automations(UndoManager::Ptr undoManager);
    ~Automations() override;

    AutomationModel& GetInputDriveModel() { return mInputDrive; }
    AutomationModel& GetPushModel() { return mPush; }
    AsyncSRSW<AutomationModel>& GetInputDriveExchange() { return mInputDriveExchange; }
    AsyncSRSW<AutomationModel>& GetPushExchange() { return mPushExchange; }

    // The song file's "automations": an array of two point lists, each point
    // a pair of strings (time as a fraction of the song, physical value).
    juce::Result Load(const juce::var& data, float songLength);
    juce::Result Save(juce::var& data, float songLength) const;

    static juce::Result JSONToAutomation(const juce::Array<juce::var>* points, AutomationModel& curve,
                                         float songLength, const Converter& converter);
    static juce::Result AutomationToJSON(const AutomationModel& curve, juce::Array<juce::var>& points,
                                         float songLength, const Converter& converter);

    void AutomationModelBeginUpdate(AutomationModel* curve) override;
    void AutomationModelEndUpdate(AutomationModel* curve) override;

private:
    UndoManager::Ptr mUndoManager;
    AutomationModel mInputDrive;
    AsyncSRSW<AutomationModel> mInputDriveExchange;
    AutomationModel mPush;
    AsyncSRSW<AutomationModel> mPushExchange;
    juce::OwnedArray<SetAutomationAction> mPending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Automations)
};
} // namespace QuellanMasteringDesktop
