#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace QuellanMasteringDesktop
{
// Automation modes shared by the song, the engine and the transport bar. Any
// other value behaves like Off.
enum AutomationMode
{
    AutomationModeOff = 1,
    AutomationModeRead = 2,
    AutomationModeTouch = 3,
    AutomationModeWrite = 4
};

// One automation curve of a song: points sorted by time (seconds, value 0..1,
// 0.5 neutral, always a point at time 0, times on a 0.1 s grid), plus the
// buffer that collects points while automation is written during playback.
// Every change happens inside an update bracket whose outermost opening and
// closing reach the listeners. Edited on the message thread only; the audio
// thread reads published copies with GetValueAt.
class AutomationModel
{
public:
    struct Point
    {
        float time = 0.0f;  // seconds from the start of the song
        float value = 0.5f; // normalised
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void AutomationModelDelete(AutomationModel*) {}
        virtual void AutomationModelBeginUpdate(AutomationModel*) {}
        virtual void AutomationModelEndUpdate(AutomationModel*) = 0;
        virtual void AutomationModelRecordUpdate(AutomationModel*) {}
    };

    AutomationModel();
    // Copies carry only the points and the duration: no record, listeners or
    // open bracket.
    AutomationModel(const AutomationModel& other);
    AutomationModel& operator=(const AutomationModel& other);
    ~AutomationModel();

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    void BeginUpdate();
    void EndUpdate();

    // Index of the point that now carries the value. One point per grid cell:
    // a point in an occupied cell replaces that point's value.
    size_t InsertPoint(const Point& point);
    // index < number of points. Point 0 stays at time 0; a point never moves
    // onto or past a neighbour.
    void UpdatePoint(size_t index, const Point& point);
    // Point 0 is never removed.
    void RemovePoint(size_t index);
    // Bounds inclusive, seconds.
    void ErasePointsInRange(float from, float to);
    void ResetPointsInRange(float from, float to);
    void Clear();

    void AddToRecord(const Point& point);
    // Replaces the recorded stretch of the curve by the record, keeping the
    // curve unchanged outside it, then empties the record.
    void MergeRecord();
    void ClearRecord();
    void RemoveRedundantPoints(float from, float to);

    float GetValueAt(float time) const;

    const juce::Array<Point>& GetPoints() const { return mPoints; }
    const juce::Array<Point>& GetRecord() const { return mRecord; }
    float GetStep() const { return mStep; }
    float GetDuration() const { return mDuration; }
    void SetDuration(float duration) { mDuration = duration; }

private:
    float Snap(float time) const;
    // First index whose time is greater than the given time.
    int UpperBound(float time) const;

    template <typename Callback>
    void Broadcast(Callback&& callback);

    juce::Array<Point> mPoints;
    juce::Array<Point> mRecord;
    int mUpdateDepth = 0;
    juce::Array<Listener*> mListeners;
    float mStep = 0.1f;
    float mDuration;
};
} // namespace QuellanMasteringDesktop
