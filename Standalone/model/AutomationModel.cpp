/*
 * Holds a curve of value points sorted by time, edits it and interpolates values from it. Edits
 * run inside a nestable update bracket, so listeners hear one begin and one end however many
 * points change in between. Inserted times are cut to the grid, and a binary search finds their
 * place. Points recorded during playback collect in a second buffer, which is later spliced into
 * the curve in one step. Erasing or clearing puts a neutral point back at time 0, so the curve
 * keeps its start.
 */
#include "model/AutomationModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr float scStepSeconds = 0.1f;
constexpr float scNeutral = 0.5f;

// Keeps the insert/replace/remove of several operations inside one bracket.
struct ScopedUpdate
{
    explicit ScopedUpdate(AutomationModel& m) : model(m) { model.BeginUpdate(); }
    // Closes the bracket on early returns too, such as those in InsertPoint and UpdatePoint.
    ~ScopedUpdate() { model.EndUpdate(); }
    AutomationModel& model;
};
} // namespace

AutomationModel::AutomationModel()
    : mStep(scStepSeconds), mDuration(std::numeric_limits<float>::max())
{
    mPoints.add({0.0f, scNeutral});
}

AutomationModel::AutomationModel(const AutomationModel& other)
    : mPoints(other.mPoints), mStep(scStepSeconds), mDuration(other.mDuration)
{
}

AutomationModel& AutomationModel::operator=(const AutomationModel& other)
{
    if (this != &other)
    {
        mPoints = other.mPoints;
        mDuration = other.mDuration;
    }
    return *this;
}

AutomationModel::~AutomationModel()
{
    // Runs while the points still exist, so a listener can read the curve one last time. Copies
    // start without listeners and go silently.
    Broadcast([this](Listener& l) { l.AutomationModelDelete(this); });
}

template <typename Callback>
void AutomationModel::Broadcast(Callback&& callback)
{
    // Last added first; a listener may remove itself or others meanwhile.
    for (int i = mListeners.size(); --i >= 0;)
    {
        // A callback may have shortened the list. If the first of three calls removes all
        // listeners, i drops to 1 here, is clamped to -1 and ends the loop.
        i = std::min(i, mListeners.size() - 1);
        if (i < 0)
            break;
        callback(*mListeners.getUnchecked(i));
    }
}

void AutomationModel::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

void AutomationModel::RemoveListener(Listener* listener)
{
    mListeners.removeFirstMatchingValue(listener);
}

void AutomationModel::BeginUpdate()
{
    // Counted, so that Clear can call InsertPoint inside its own bracket without a second
    // announcement.
    if (mUpdateDepth++ == 0)
        Broadcast([this](Listener& l) { l.AutomationModelBeginUpdate(this); });
}

void AutomationModel::EndUpdate()
{
    jassert(mUpdateDepth > 0);
    if (--mUpdateDepth == 0)
        Broadcast([this](Listener& l) { l.AutomationModelEndUpdate(this); });
}

float AutomationModel::Snap(float time) const
{
    // Truncation toward zero, in single precision. Times beyond the int range
    // (or NaN) cannot be converted; they are kept within it.
    const float cells = time / mStep;
    if (std::isnan(cells))
        return 0.0f;
    constexpr float scLimit = 2147483520.0f; // largest float below 2^31
    if (!(cells > -scLimit))
        return -scLimit * mStep;
    if (!(cells < scLimit))
        return scLimit * mStep;
    // With a 0.1 s step, 0.37 gives 3.7 cells, cut to 3, and so 0.3. Times in the same cell come
    // out identical, which lets InsertPoint compare them with ==.
    return static_cast<float>(static_cast<int>(cells)) * mStep;
}

int AutomationModel::UpperBound(float time) const
{
    const auto* begin = mPoints.begin();
    const auto* it = std::upper_bound(begin, mPoints.end(), time,
                                      [](float t, const Point& p) { return t < p.time; });
    return static_cast<int>(it - begin);
}

size_t AutomationModel::InsertPoint(const Point& point)
{
    ScopedUpdate update(*this);
    const float t = Snap(point.time);
    // UpperBound steps past an equal time, so a point already in this cell sits at position - 1.
    const int position = UpperBound(t);
    if (position > 0 && mPoints.getReference(position - 1).time == t)
    {
        mPoints.getReference(position - 1).value = point.value;
        return static_cast<size_t>(position - 1);
    }
    mPoints.insert(position, {t, point.value});
    return static_cast<size_t>(position);
}

void AutomationModel::UpdatePoint(size_t index, const Point& point)
{
    jassert(index < static_cast<size_t>(mPoints.size()));
    ScopedUpdate update(*this);
    const int i = static_cast<int>(index);
    auto& target = mPoints.getReference(i);
    if (i == 0)
    {
        target = {0.0f, point.value};
        return;
    }
    const float previous = mPoints.getReference(i - 1).time;
    const float next = i + 1 < mPoints.size() ? mPoints.getReference(i + 1).time
                                              : std::numeric_limits<float>::max();
    // The wanted time is clamped between the neighbours. A result equal to either one leaves the
    // old time in place, while the value still changes: between neighbours at 1 s and 2 s, a move
    // to 5 s gives t = 2 and the point stays where it was.
    const float t = std::min(next, std::max(Snap(point.time), previous));
    if (t != previous && t != next)
        target.time = t;
    target.value = point.value;
}

void AutomationModel::RemovePoint(size_t index)
{
    jassert(index < static_cast<size_t>(mPoints.size()));
    // Returns before the bracket opens, so listeners see no empty edit.
    if (index == 0)
        return;
    ScopedUpdate update(*this);
    mPoints.remove(static_cast<int>(index));
}

void AutomationModel::ErasePointsInRange(float from, float to)
{
    // The points are sorted, so those within the bounds are contiguous and two indices describe
    // them.
    int first = -1, last = -1;
    for (int i = 0; i < mPoints.size(); ++i)
    {
        const float t = mPoints.getReference(i).time;
        if (from <= t && t <= to)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return;
    ScopedUpdate update(*this);
    mPoints.removeRange(first, last - first + 1);
    // A range that includes 0 takes the start point too. A neutral one replaces it, whatever value
    // the old one had.
    if (mPoints.isEmpty() || mPoints.getReference(0).time != 0.0f)
        InsertPoint({0.0f, scNeutral});
}

void AutomationModel::ResetPointsInRange(float from, float to)
{
    // Only values change below, so the collected indices stay valid and the start point stays in
    // place.
    std::vector<int> inRange;
    for (int i = 0; i < mPoints.size(); ++i)
    {
        const float t = mPoints.getReference(i).time;
        if (from <= t && t <= to)
            inRange.push_back(i);
    }
    if (inRange.empty())
        return;
    ScopedUpdate update(*this);
    for (int i : inRange)
        mPoints.getReference(i).value = scNeutral;
}

void AutomationModel::Clear()
{
    ScopedUpdate update(*this);
    mPoints.clearQuick();
    // The nested bracket stays quiet, so listeners hear of the end only once the start point is
    // back.
    InsertPoint({0.0f, scNeutral});
}

void AutomationModel::ClearRecord()
{
    ScopedUpdate update(*this);
    mRecord.clearQuick();
}

void AutomationModel::AddToRecord(const Point& point)
{
    const Point snapped{Snap(point.time), point.value};
    if (mRecord.isEmpty())
    {
        mRecord.add(snapped);
    }
    else
    {
        const float lastTime = mRecord.getLast().time;
        // Two equal points must exist before a run can be stretched: with 0.7 recorded at 1.0, 1.1
        // and 1.2 s, the third point only moves the second from 1.1 to 1.2.
        const int size = mRecord.size();
        if (point.time < lastTime)
        {
            // Playback jumped back: what was recorded so far is one stretch.
            MergeRecord();
            // The merge has emptied the record, so this point starts the next stretch.
            mRecord.add(snapped);
        }
        else if (snapped.time <= lastTime)
        {
            // Same grid cell as the last recorded point.
        }
        else if (size >= 2 && snapped.value == mRecord.getReference(size - 1).value
                 && snapped.value == mRecord.getReference(size - 2).value)
        {
            // A flat run stays two points long.
            mRecord.getReference(size - 1).time = snapped.time;
        }
        else
        {
            mRecord.add(snapped);
        }
    }
    Broadcast([this](Listener& l) { l.AutomationModelRecordUpdate(this); });
}

// The old curve is sampled first, then its points within the stretch are removed, then the record
// takes their place. Sampling after the removal would read a curve with a hole in it.
void AutomationModel::MergeRecord()
{
    ScopedUpdate update(*this);
    if (!mRecord.isEmpty())
    {
        // Sample the old curve one grid step either side of the stretch, so
        // that it stays unchanged outside it.
        const float before = mRecord.getFirst().time - mStep;
        const float after = mRecord.getLast().time + mStep;
        if (before >= 0.0f)
        {
            // For a record of 0.8 from 2 s to 3 s over a flat 0.5 curve, points of 0.5 are added
            // at about 1.9 and 3.1 s. None is needed where the old value equals the record's end
            // value.
            const float v = GetValueAt(before);
            if (v != mRecord.getFirst().value)
                mRecord.insert(0, {before, v});
        }
        if (after <= mDuration)
        {
            const float v = GetValueAt(after);
            if (v != mRecord.getLast().value)
                mRecord.add({after, v});
        }

        // Read after the edge points are in, so that the removal covers their times too and no
        // time occurs twice.
        const float first = mRecord.getFirst().time;
        const float last = mRecord.getLast().time;
        int removeFrom = -1, removeTo = -1;
        for (int i = 0; i < mPoints.size(); ++i)
        {
            const float t = mPoints.getReference(i).time;
            if (first <= t && t <= last)
            {
                if (removeFrom < 0)
                    removeFrom = i;
                removeTo = i;
            }
        }
        if (removeFrom >= 0)
            mPoints.removeRange(removeFrom, removeTo - removeFrom + 1);

        // With the stretch removed, this index is that of the first point after it, which keeps
        // the array sorted.
        mPoints.insertArray(UpperBound(last), mRecord.begin(), mRecord.size());
        RemoveRedundantPoints(before, after);
    }
    mRecord.clearQuick();
}

void AutomationModel::RemoveRedundantPoints(float from, float to)
{
    // Inner points of a run of equal values within the range go; the first
    // and last points of the curve always stay.
    constexpr float scNone = -1.0f;
    const int size = mPoints.size();
    std::vector<bool> redundant(static_cast<size_t>(size), false);
    // No value in 0..1 equals -1, so the first point never matches its previous value, nor the
    // last its next. Of the values 0.5, 0.5, 0.5, 0.8 only the second point goes.
    float previous = scNone;
    for (int i = 0; i < size; ++i)
    {
        const auto& p = mPoints.getReference(i);
        const float next = i + 1 < size ? mPoints.getReference(i + 1).value : scNone;
        redundant[static_cast<size_t>(i)] = p.value == previous && p.value == next
                                            && p.time >= from - mStep && p.time <= to + mStep;
        previous = p.value;
    }
    // Compacts in place: kept never exceeds i, so no point is overwritten before it is read.
    int kept = 0;
    for (int i = 0; i < size; ++i)
        if (!redundant[static_cast<size_t>(i)])
            mPoints.getReference(kept++) = mPoints.getReference(i);
    mPoints.removeRange(kept, size - kept);
}

// Linear between two points and flat after the last. With 0.5 at 0 s and 0.9 at 2 s, time 1 gives
// 0.5 + 1 * 0.4 / 2 = 0.7.
float AutomationModel::GetValueAt(float time) const
{
    if (mPoints.isEmpty())
        return scNeutral;
    const int right = UpperBound(time);
    const int left = right > 0 ? right - 1 : 0;
    const auto& l = mPoints.getReference(left);
    if (right >= mPoints.size())
        return l.value;
    const auto& r = mPoints.getReference(right);
    const float span = r.time - l.time;
    // Ahead of the first point left and right are both 0, so the span is 0 and the division is
    // skipped.
    if (span > 0.0f)
        return l.value + (time - l.time) * (r.value - l.value) / span;
    return l.value;
}
} // namespace QuellanMasteringDesktop
