#pragma once

#include "engine/Engine.h"
#include "engine/EngineEnvironment.h"
#include "model/Preset.h"

#include <toolkit/filters/TruePeakGuard.h>
#include <toolkit/resampling/VoResampler.h>
#include <units/Tern/TernModule.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <vector>

namespace QuellanMasteringDesktop
{
class ExportFile;
class Project;

// Told the outcome of an export, on the message thread while the export
// thread holds the message-thread lock.
class ExportEngineListener
{
public:
    virtual ~ExportEngineListener() = default;
    virtual void ExportEngineEnded() = 0;
    // reason: a short text for the user.
    virtual void ExportEngineFailed(juce::String reason) = 0;
    // Never called: the dialog polls GetProgress().
    virtual void ExportEngineUpdateProgress(float) {}
};

// Renders the current song, or every song of the project, offline through a
// private engine, processor and chain at the working rate (the first of
// 44.1/48/88.2 kHz not below the song's rate, else 96 kHz), resamples to the
// output rate, limits with its own final limiter, clamps to full scale and
// writes a two-channel WAV (16/24/32 bits, 32 as float) or AIFF (16/24).
//
// Use: set the job fields, then Start() on the message thread (it copies
// what the thread needs of the project and of the songs' curves, then starts
// the thread at normal priority). Cancel() stops it. A file is rendered into a
// temporary file beside the target and renamed over it only on success, so
// a failed or cancelled export keeps an earlier file (see ExportFile). A
// target that is not a regular file, or that is a song's copy in the
// project, fails the export before anything is rendered.
class ExportEngine : public juce::Thread, public VoResampler::Source
{
public:
    // Job fields: written before Start().
    ExportEngineListener* mListener = nullptr;
    Project* mProject = nullptr;
    juce::String mOutputPath;        // with export all, the folder and base name of every file (ExportFileNames.h)
    juce::String mExtension;         // ".wav" or ".aiff"
    int mBitsPerSample = 0;          // 16, 24 or 32
    int mOutputSampleRate = 0;       // 44100, 48000, 88200 or 96000
    bool mExportAll = false;
    bool mDither = false;            // used only at 16 bits
    bool mInterSample = false;       // distribution-safe ("masteredForiTunes"): the own limiter's inter-sample
                                     // detection, then the true-peak guard
    bool mUseTruePeakGuard = true;   // with mInterSample; cleared only to measure what the guard costs
    bool mHighQuality = false;       // "highQuality", read when the engine is built
    int mStopTimeoutMs = 5000;

    // "highQuality" comes from the environment's user settings.
    explicit ExportEngine(EngineEnvironment& environment = EngineEnvironment::GetDefault());
    ~ExportEngine() override;

    // Message thread. False (and nothing started) when the thread already runs.
    bool Start();
    // Message thread: clears running and has the thread stop before its next
    // block; the listener then hears ExportEngineFailed.
    void Cancel();

    // Read by the dialog while the thread runs.
    bool IsRunning() const { return mRunning.load(); }
    double GetProgress() const { return mProgress.load(); }
    juce::String GetCurrentFileName() const;

    void run() override;
    void ResamplerRead(VoResampler* resampler, float** buffers, int frames) override;

    // What the thread needs of one song, copied on the message thread.
    struct SongJob
    {
        juce::File wavFile;
        juce::String title;
        Preset lastSettings;
        int automationMode = AutomationModeOff;
        Automations::Ptr automations; // a private copy of the song's curves
    };

    // The song's settings as the export renders them: the mono switch is for
    // monitoring only, a master is always stereo.
    static Preset RenderSettings(const Preset& lastSettings);

    // The first of 44.1/48/88.2 kHz not below the rate, else 96 kHz.
    static int WorkingRateFor(double songRate);

    static constexpr int scBlockFrames = 1024;
    static constexpr int scEngineBlockFrames = 4096;

    // The processor feeds the chain whole multiples of four samples and so
    // holds three back; the chain's own delay comes on top.
    static constexpr int scAdapterLatency = 3;

private:
    // Copies the songs' files, settings and curves for the thread; message
    // thread (or the export thread holding the message-thread lock).
    void PrepareJobs();
    // Empty when every target may be replaced, else why not.
    juce::String CheckTargets() const;
    std::unique_ptr<juce::AudioFormatWriter> CreateWriter(ExportFile& file, int outputRate,
                                                          juce::String& reason) const;
    bool ExportSong(const SongJob& job, const juce::File& target, juce::String& reason);
    bool writeFromEngineSource(juce::AudioFormatWriter* writer, int frames, int blockCapacity);
    void stopEngine();
    void threadComplete(bool failed, const juce::String& reason);
    void SetCurrentFileName(const juce::String& name);
    bool ShouldStop() const;
    bool Write(juce::AudioFormatWriter* writer, float* const* channels, int start, int frames);
    // Sets the guard up for the song when distribution-safe; its latency in
    // output frames (0 when off).
    int PrepareTruePeakGuard(int outputRate);

    Engine mEngine;
    juce::int64 mPosition = 0;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mCancelled{false};
    std::atomic<double> mProgress{0.0};
    int mLatencyToSkip = 0;   // output frames
    int mWorkingSkip = 0;     // working-rate frames of the chain's delay still to drop
    mutable juce::CriticalSection mFileNameLock;
    juce::String mCurrentFileName;
    bool mPrepared = false;
    juce::String mPrepareError;
    std::vector<SongJob> mJobs;
    juce::Array<juce::File> mTargets;
    VoResampler mResampler;
    Orv::Dax::FX::Sable::Tern::Module mLimiter;
    // After the limiter, distribution-safe exports only: the limiter's own
    // 2x detector lets true peaks through.
    Orv::Dax::TK::TruePeakGuard mTruePeakGuard;
    bool mGuardTruePeak = false;
    juce::AudioBuffer<float> mBlock;
    juce::HeapBlock<int> mIntBlock[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExportEngine)
};
} // namespace QuellanMasteringDesktop
