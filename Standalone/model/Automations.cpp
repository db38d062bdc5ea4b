/*
 * Turns edits of two automation curves into undo steps and published copies, and converts the
 * curves to and from nested JSON arrays. When a curve's bracket opens, its state is copied into a
 * pending action; when it closes, the action gets the new state and goes to the undo manager, and
 * the curve is written to its exchange. Loading works through the same bracket, so it is recorded
 * and published like any other edit.
 */
#include "model/Automations.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

namespace QuellanMasteringDesktop
{
namespace
{
const char* const scNotAnArray = "Data is not an Array";

// Six significant digits in the general format of a standard stream:
// 0, 0.5, 0.333333, -7.5, 1e-05.
juce::var NumberText(float number)
{
    std::ostringstream stream;
    // The classic locale keeps the decimal separator a point, whatever locale the program runs in.
    stream.imbue(std::locale::classic());
    stream << number;
    return juce::String(stream.str());
}
} // namespace

//==============================================================================
Automations::SetAutomationAction::SetAutomationAction(AutomationModel* target, const AutomationModel& before)
    : mTarget(target), mBefore(before), mAfter(before)
{
}

bool Automations::SetAutomationAction::perform()
{
    // The first call comes when the edit is recorded: the curve already holds
    // the new state.
    if (!mFirstPerform)
        *mTarget = mAfter;
    // Later calls are redos and have to write the new state back.
    mFirstPerform = false;
    return true;
}

bool Automations::SetAutomationAction::undo()
{
    *mTarget = mBefore;
    return true;
}

int Automations::SetAutomationAction::getSizeInUnits()
{
    // Counts the points held in both copies, so the undo manager can weigh long curves more
    // heavily than short ones.
    return mAfter.GetPoints().size() + mBefore.GetPoints().size();
}

//==============================================================================
Automations::Automations(UndoManager::Ptr undoManager) : mUndoManager(std::move(undoManager))
{
    // Publishes the initial curves, so the reading side has one before the first edit.
    mInputDriveExchange.Write(mInputDrive);
    mPushExchange.Write(mPush);
    mInputDrive.AddListener(this);
    mPush.AddListener(this);
}

Automations::~Automations()
{
    // Actions still here belong to brackets that never closed, and they are deleted with the
    // array's help.
    while (!mPending.isEmpty())
        mPending.removeLast();
    mPush.RemoveListener(this);
    mInputDrive.RemoveListener(this);
}

void Automations::AutomationModelBeginUpdate(AutomationModel* curve)
{
    if (mUndoManager == nullptr)
        return;
    // The array owns the action until the bracket closes. Copying the curve now is what preserves
    // the state to undo to.
    mPending.add(new SetAutomationAction(curve, *curve));
    mUndoManager->beginNewTransaction();
}

void Automations::AutomationModelEndUpdate(AutomationModel* curve)
{
    if (mUndoManager != nullptr && !mPending.isEmpty())
    {
        // Takes the newest action without checking its curve, so brackets on the two curves must
        // be strictly nested if they overlap. The action leaves the array undeleted and is handed
        // to the undo manager.
        auto* action = mPending.removeAndReturn(mPending.size() - 1);
        action->mAfter = *curve;
        mUndoManager->perform(action);
    }
    // Done with or without an undo manager, since the playing side needs the new curve either way.
    if (curve == &mInputDrive)
        mInputDriveExchange.Write(mInputDrive);
    else if (curve == &mPush)
        mPushExchange.Write(mPush);
}

//==============================================================================
juce::Result Automations::AutomationToJSON(const AutomationModel& curve, juce::Array<juce::var>& points,
                                           float songLength, const Converter& converter)
{
    // Avoids dividing by zero or a negative length; times are then treated as fractions of one
    // second.
    const float length = songLength > 0.0f ? songLength : 1.0f;
    struct Entry
    {
        float t, v;
    };
    std::vector<Entry> entries;
    // In a 200 s song a point at 50 s becomes 0.25. Points past the end are pulled back to 1.
    for (const auto& point : curve.GetPoints())
        entries.push_back({std::clamp(point.time / length, 0.0f, 1.0f), converter.Denormalize(point.value)});
    // The list always reaches the end of the song.
    if (!entries.empty() && entries.back().t != 1.0f)
        entries.push_back({1.0f, entries.back().v});

    for (const auto& entry : entries)
        points.add(juce::Array<juce::var>{NumberText(entry.t), NumberText(entry.v)});
    return juce::Result::ok();
}

juce::Result Automations::JSONToAutomation(const juce::Array<juce::var>* points, AutomationModel& curve,
                                           float songLength, const Converter& converter)
{
    // The whole load is one bracket: one undo step and one published copy,
    // whatever the number of points.
    struct Bracket
    {
        explicit Bracket(AutomationModel& m) : model(m) { model.BeginUpdate(); }
        ~Bracket() { model.EndUpdate(); }
        AutomationModel& model;
    } bracket(curve);

    // Entries are collected in full before any is inserted, so a list that fails leaves the
    // neutral curve, not half a curve.
    curve.Clear();
    if (points == nullptr)
        return juce::Result::fail(scNotAnArray);
    const float length = songLength > 0.0f ? songLength : 1.0f;

    struct Entry
    {
        float t, v;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(points->size()));
    for (const auto& element : *points)
    {
        const auto* pair = element.getArray();
        if (pair == nullptr)
            return juce::Result::fail(scNotAnArray);
        // A missing member reads as a void var, which converts to 0.
        const float t = static_cast<float>(pair->isEmpty() ? juce::var() : pair->getReference(0));
        const float x = static_cast<float>(pair->size() < 2 ? juce::var() : pair->getReference(1));
        // A damaged file must not put NaN or infinity into the curve, nor
        // points outside the song or the value range.
        if (!std::isfinite(t) || !std::isfinite(x))
            continue;
        entries.push_back({std::clamp(t, 0.0f, 1.0f), std::clamp(converter.Normalize(x), 0.0f, 1.0f)});
    }

    // The final entry that the writer adds carries no information.
    const size_t n = entries.size();
    // Dropping it loses nothing, since the curve holds its last value beyond the last point.
    if (n >= 2 && entries[n - 1].t == 1.0f && entries[n - 1].v == entries[n - 2].v)
        entries.pop_back();

    // A point saved at 12.3 s may come back as 12.2999. Truncated alone it would land on 12.2;
    // with 0.05 added it lands on 12.3.
    const float halfStep = curve.GetStep() / 2.0f;
    for (const auto& entry : entries)
    {
        const float time = entry.t * length;
        if (time == 0.0f)
            curve.UpdatePoint(0, {0.0f, entry.v});
        else
            // The half step turns the truncating snap into rounding to the grid.
            curve.InsertPoint({time + halfStep, entry.v});
    }
    return juce::Result::ok();
}

juce::Result Automations::Save(juce::var& data, float songLength) const
{
    juce::Array<juce::var> inputDrive;
    auto result = AutomationToJSON(mInputDrive, inputDrive, songLength, InputDriveConverter());
    if (result.failed())
        return result;
    // The order matters: Load finds the input drive at index 0 and the push curve at index 1.
    data.append(inputDrive);

    juce::Array<juce::var> push;
    result = AutomationToJSON(mPush, push, songLength, PushConverter());
    if (result.failed())
        return result;
    data.append(push);
    return juce::Result::ok();
}

juce::Result Automations::Load(const juce::var& data, float songLength)
{
    const auto* curves = data.getArray();
    if (curves == nullptr)
        return juce::Result::fail(scNotAnArray);

    // A missing list becomes a void var, whose null array makes the conversion fail. That failure
    // returns before the push curve is touched.
    const juce::var inputDrive = curves->size() > 0 ? curves->getReference(0) : juce::var();
    auto result = JSONToAutomation(inputDrive.getArray(), mInputDrive, songLength, InputDriveConverter());
    if (result.failed())
        return result;

    const juce::var push = curves->size() > 1 ? curves->getReference(1) : juce::var();
    return JSONToAutomation(push.getArray(), mPush, songLength, PushConverter());
}
} // namespace QuellanMasteringDesktop
