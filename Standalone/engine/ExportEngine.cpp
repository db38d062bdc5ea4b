#include "engine/ExportEngine.h"

#include "engine/EngineSettingKeys.h"
#include "engine/ExportFile.h"
#include "engine/ExportFileNames.h"
#include "model/AudioFormatManager.h"
#include "model/Project.h"

#include <algorithm>
#include <cmath>

namespace QuellanMasteringDesktop
{
namespace
{
// A private copy of a song's curves, published into the copy's own hand-overs
// so the export thread is their only reader.
Automations::Ptr CopyCurves(Automations* source)
{
    Automations::Ptr copy(new Automations(nullptr));
    if (source == nullptr)
        return copy;
    auto copyCurve = [](AutomationModel& to, const AutomationModel& from) {
        to.BeginUpdate();
        to = from;
        to.EndUpdate();
    };
    copyCurve(copy->GetInputDriveModel(), source->GetInputDriveModel());
    copyCurve(copy->GetPushModel(), source->GetPushModel());
    return copy;
}

int RoundUpTo16(juce::int64 frames) { return static_cast<int>((frames + 15) / 16 * 16); }
} // namespace

ExportEngine::ExportEngine(EngineEnvironment& environment)
    : juce::Thread("ExportJobThread"), mEngine(nullptr, environment), mBlock(2, scBlockFrames)
{
    for (auto& block : mIntBlock)
        block.allocate(scBlockFrames, true);
    mResampler.SetSource(this);
    mLimiter.Initialize();
    mTruePeakGuard.Initialize();
    // Only the export thread touches this processor's values from now on.
    mEngine.GetProcessor().StopValueRefresh();
    if (auto* properties = environment.GetUserSettings())
        if (auto* settings = properties->getUserSettings())
            mHighQuality = settings->getBoolValue(UserSettings::gcHighQuality, false);
}

ExportEngine::~ExportEngine()
{
    signalThreadShouldExit();
    notify();
    stopThread(mStopTimeoutMs);
    mLimiter.Deinitialize();
    mTruePeakGuard.Deinitialize();
}

Preset ExportEngine::RenderSettings(const Preset& lastSettings)
{
    Preset settings = lastSettings;
    settings.MonitoringStereo = 1.0f;
    return settings;
}

int ExportEngine::WorkingRateFor(double songRate)
{
    if (songRate <= 44100.0)
        return 44100;
    if (songRate <= 48000.0)
        return 48000;
    if (songRate <= 88200.0)
        return 88200;
    return 96000;
}

//==============================================================================
void ExportEngine::PrepareJobs()
{
    mJobs.clear();
    mTargets.clear();
    mPrepareError.clear();
    mPrepared = true;
    if (mProject == nullptr)
    {
        mPrepareError = "There is no project to export";
        return;
    }
    if (!juce::File::isAbsolutePath(mOutputPath))
    {
        mPrepareError = "The export file is not valid";
        return;
    }
    if (mOutputSampleRate != 44100 && mOutputSampleRate != 48000 && mOutputSampleRate != 88200
        && mOutputSampleRate != 96000)
    {
        mPrepareError = "The sample rate " + juce::String(mOutputSampleRate) + " Hz is not offered";
        return;
    }
    if (mBitsPerSample != 16 && mBitsPerSample != 24 && mBitsPerSample != 32)
    {
        mPrepareError = "A bit depth of " + juce::String(mBitsPerSample) + " is not offered";
        return;
    }

    juce::Array<int> indices;
    if (mExportAll)
    {
        for (int i = 0; i < mProject->GetNumSongs(); ++i)
            indices.add(i);
    }
    else
    {
        const int current = mProject->GetCurrentSongIndex();
        if (current >= 0 && current < mProject->GetNumSongs())
            indices.add(current);
    }

    const juce::File output(mOutputPath);
    juce::StringArray titles;
    for (int i : indices)
    {
        Song* song = mProject->GetSong(i);
        SongJob job;
        job.wavFile = mProject->GetWavFile(i);
        job.title = song->title.toString();
        job.lastSettings = RenderSettings(song->lastSettings);
        job.automationMode = static_cast<int>(song->automationMode.getValue());
        job.automations = CopyCurves(song->automations.get());
        titles.add(job.title);
        mJobs.push_back(std::move(job));
    }
    mTargets = GetExportTargetFiles(output, mExportAll, mExtension, titles);
    if (!mJobs.empty())
        mPrepareError = CheckTargets();
}

bool ExportEngine::Start()
{
    if (isThreadRunning())
        return false;
    PrepareJobs();
    mCancelled = false;
    mRunning = true;
    mProgress = 0.0;
    return startThread(juce::Thread::Priority::normal); // the middle priority, 5 of the old 0-10 scale
}

void ExportEngine::Cancel()
{
    // Not the thread's exit signal: with it the thread could not take the
    // message-thread lock and would never tell the dialog. That signal is
    // kept for the destructor, when nobody must be told.
    mRunning = false;
    mCancelled = true;
    notify();
}

bool ExportEngine::ShouldStop() const { return mCancelled.load() || threadShouldExit(); }

juce::String ExportEngine::GetCurrentFileName() const
{
    const juce::ScopedLock lock(mFileNameLock);
    return mCurrentFileName;
}

void ExportEngine::SetCurrentFileName(const juce::String& name)
{
    const juce::ScopedLock lock(mFileNameLock);
    mCurrentFileName = name;
}

//==============================================================================
void ExportEngine::run()
{
    if (!mPrepared)
    {
        // Started without Start(): take the copies under the message-thread lock.
        const juce::MessageManagerLock lock(this);
        if (!lock.lockWasGained())
        {
            mRunning = false;
            return;
        }
        PrepareJobs();
    }
    mPrepared = false;

    bool ok = mPrepareError.isEmpty();
    juce::String reason = mPrepareError;
    for (size_t i = 0; ok && i < mJobs.size(); ++i)
    {
        const juce::File& target = mTargets.getReference(static_cast<int>(i));
        SetCurrentFileName(target.getFileName());
        ok = ExportSong(mJobs[i], target, reason);
    }
    mJobs.clear();
    threadComplete(!ok, reason);
}

bool ExportEngine::ExportSong(const SongJob& job, const juce::File& target, juce::String& reason)
{
    mLatencyToSkip = 0;
    mWorkingSkip = 0;
    mPosition = 0;
    mProgress = 0.0;

    double songRate = 0.0;
    {
        std::unique_ptr<juce::AudioFormatReader> reader(GetAudioFormatManager().createReaderFor(job.wavFile));
        if (reader != nullptr)
            songRate = reader->sampleRate;
    }
    if (!(songRate > 0.0))
    {
        reason = "The audio file of \"" + job.title + "\" cannot be read";
        return false;
    }
    const int workingRate = WorkingRateFor(songRate);
    const int outputRate = mOutputSampleRate;

    mResampler.Setup(workingRate, outputRate, scBlockFrames, true);
    mResampler.Reset();
    mLatencyToSkip += mResampler.GetLatency(1);

    mLimiter.SetSampleRate(static_cast<float>(outputRate));
    mLimiter.SetMaxBufferSize(scBlockFrames);
    mLimiter.Reset();
    mLimiter.CompensateLatency(true);
    mLimiter.LimitIntersample(mInterSample);
    mLatencyToSkip += mLimiter.GetLatency();
    mLatencyToSkip += PrepareTruePeakGuard(outputRate);

    auto& processor = mEngine.GetProcessor();
    mEngine.PrepareToPlay(scEngineBlockFrames, workingRate);
    processor.setPlayConfigDetails(2, 2, workingRate, scEngineBlockFrames);
    processor.prepareToPlay(workingRate, scEngineBlockFrames);
    mEngine.OpenAudioFile(job.wavFile.getFullPathName());
    if (!mEngine.IsFileOpen())
    {
        reason = "The audio file of \"" + job.title + "\" cannot be read";
        stopEngine();
        return false;
    }
    if (mEngine.GetPlayState() != Engine::StatePlaying)
        mEngine.StartPlayback(false);

    // As playback sounds it: Read and Touch play the curves, Off and Write
    // play none; with Off and Read the private engine never records.
    mEngine.SetAutomations(job.automations);
    const bool plays = job.automationMode == AutomationModeRead || job.automationMode == AutomationModeTouch;
    mEngine.SetAutomationMode(plays ? AutomationModeRead : AutomationModeOff);

    processor.LoadPreset(job.lastSettings);
    if (mHighQuality != processor.GetOversampleState())
    {
        processor.SetOversampleState(mHighQuality);
        const juce::ScopedLock lock(processor.GetProcessLock());
        processor.GetChain().Oversample(mHighQuality ? 1u : 0u);
    }
    const bool dither = mBitsPerSample <= 16 && mDither;
    if (dither != processor.GetDitherState())
    {
        processor.SetDitherState(dither);
        const juce::ScopedLock lock(processor.GetProcessLock());
        processor.GetChain().Dithering(dither);
    }
    processor.SetTernOn(false);

    // The chain's delay is in working-rate samples: it is dropped before the
    // resampler, exactly, where converting it to output frames would round.
    mWorkingSkip = processor.GetChain().GetLatency() + scAdapterLatency;

    // Rendered beside the target and moved over it only when complete, so a
    // failed or cancelled export keeps the file that was there.
    ExportFile file(target);
    std::unique_ptr<juce::AudioFormatWriter> writer = CreateWriter(file, outputRate, reason);
    if (writer == nullptr)
    {
        stopEngine();
        return false;
    }

    const double length = mEngine.GetTransport().getLengthInSeconds();
    const juce::int64 total = static_cast<juce::int64>(outputRate * length) + mLatencyToSkip;
    bool ok = true;
    while (mPosition < total)
    {
        if (ShouldStop())
        {
            reason = "The export was cancelled";
            ok = false;
            break;
        }
        const juce::int64 rest = total - mPosition;
        const int frames = rest > scBlockFrames ? scBlockFrames : RoundUpTo16(rest);
        if (!writeFromEngineSource(writer.get(), frames, scBlockFrames))
        {
            reason = "The file \"" + target.getFullPathName() + "\" cannot be written";
            ok = false;
            break;
        }
        mPosition += frames;
        mProgress = std::min(1.0, static_cast<double>(static_cast<float>(mPosition) / static_cast<float>(total)));
    }
    stopEngine();
    writer.reset(); // completes the header
    if (ok)
    {
        if (auto why = file.Commit(); why.isNotEmpty())
        {
            reason = why;
            ok = false;
        }
    }
    else if (auto why = file.GetFailure(); why.isNotEmpty())
        reason = why; // the system's own word for a failed write
    return ok;
}

std::unique_ptr<juce::AudioFormatWriter> ExportEngine::CreateWriter(ExportFile& file, int outputRate,
                                                                    juce::String& reason) const
{
    if (auto why = file.Open(); why.isNotEmpty())
    {
        reason = why;
        return nullptr;
    }
    std::unique_ptr<juce::OutputStream> stream = file.CreateStream(16384);
    std::unique_ptr<juce::AudioFormat> format;
    if (mExtension == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), outputRate, 2, mBitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        reason = "This format cannot be written at " + juce::String(mBitsPerSample) + " bits";
        return nullptr;
    }
    stream.release(); // the writer owns it now
    return writer;
}

juce::String ExportEngine::CheckTargets() const
{
    for (const auto& target : mTargets)
    {
        juce::File resolved;
        if (auto why = ExportFile::CheckTarget(target, resolved); why.isNotEmpty())
            return why;
        // A song's copy is the project's only audio of it.
        for (int i = 0; i < mProject->GetNumSongs(); ++i)
            if (ExportFile::IsSameFile(target, mProject->GetWavFile(i)))
                return "\"" + target.getFullPathName() + "\" is the audio of the song \""
                       + mProject->GetSong(i)->title.toString() + "\" in this project: it is not replaced";
    }
    return {};
}

void ExportEngine::ResamplerRead(VoResampler*, float** buffers, int frames)
{
    juce::AudioBuffer<float> block(buffers, 2, frames);
    while (mWorkingSkip > 0)
    {
        const int n = std::min(frames, mWorkingSkip);
        block.clear(0, n);
        mEngine.GetNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, n));
        mWorkingSkip -= n;
    }
    block.clear(0, frames);
    mEngine.GetNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, frames));
}

bool ExportEngine::writeFromEngineSource(juce::AudioFormatWriter* writer, int frames, int blockCapacity)
{
    float* channels[2] = {mBlock.getWritePointer(0), mBlock.getWritePointer(1)};
    for (int done = 0; done < frames;)
    {
        const int n = std::min(blockCapacity, frames - done);
        mResampler.Process(channels, n);
        mLimiter.Process(channels, n);
        if (mGuardTruePeak)
            mTruePeakGuard.Process(channels, n);
        for (float* channel : channels)
            juce::FloatVectorOperations::clip(channel, channel, -1.0f, 1.0f, n);

        // Exactly the combined latency is dropped, no more: the song's first
        // frame is the file's first frame.
        int skip = 0;
        if (mLatencyToSkip > 0)
        {
            skip = std::min(n, mLatencyToSkip);
            mLatencyToSkip -= skip;
        }
        if (skip < n && !Write(writer, channels, skip, n - skip))
            return false;
        done += n;
    }
    return true;
}

bool ExportEngine::Write(juce::AudioFormatWriter* writer, float* const* channels, int start, int frames)
{
    if (writer->isFloatingPoint())
    {
        const float* from[2] = {channels[0] + start, channels[1] + start};
        return writer->writeFromFloatArrays(from, 2, frames);
    }
    // The framework's float conversion truncates towards minus infinity,
    // which offsets the file by half a step: round to the file's grid here,
    // left-justified as the writer expects, so its truncation is exact.
    const int bits = writer->getBitsPerSample();
    const double scale = std::ldexp(1.0, bits - 1);
    const int shift = 32 - bits;
    // Adding and taking away 1.5 * 2^52 rounds to the nearest integer, ties
    // to even, exactly as nearbyint does for every value within 2^51; larger
    // ones clamp to full scale either way. Unlike the library call it leaves
    // the loop to vectorise.
    constexpr double roundingShift = 6755399441055744.0;
    for (int c = 0; c < 2; ++c)
    {
        int* to = mIntBlock[c];
        const float* from = channels[c] + start;
        for (int i = 0; i < frames; ++i)
        {
            const double rounded = (static_cast<double>(from[i]) * scale + roundingShift) - roundingShift;
            const double v = std::clamp(rounded, -scale, scale - 1.0);
            to[i] = static_cast<int>(static_cast<juce::uint32>(static_cast<juce::int32>(v)) << shift);
        }
    }
    const int* from[2] = {mIntBlock[0], mIntBlock[1]};
    return writer->write(from, frames);
}

int ExportEngine::PrepareTruePeakGuard(int outputRate)
{
    mGuardTruePeak = mInterSample && mUseTruePeakGuard;
    if (!mGuardTruePeak)
        return 0;
    mTruePeakGuard.SetSampleRate(static_cast<float>(outputRate));
    mTruePeakGuard.Reset();
    return mTruePeakGuard.GetLatency();
}

void ExportEngine::stopEngine()
{
    // The curves go first, so stopping and closing merge nothing: the export
    // never touches a song's curves.
    mEngine.SetAutomations(nullptr);
    if (mEngine.GetPlayState() != Engine::StateStopped)
        mEngine.StopPlayback();
    mEngine.CloseAudioFile();
    mEngine.GetTransport().releaseResources();
}

void ExportEngine::threadComplete(bool failed, const juce::String& reason)
{
    mRunning = false;
    // Gives up when the thread is asked to stop while it waits (the dialog is
    // being deleted), so that cannot deadlock.
    const juce::MessageManagerLock lock(this);
    if (!lock.lockWasGained() || mListener == nullptr)
        return;
    if (failed)
        mListener->ExportEngineFailed(reason);
    else
        mListener->ExportEngineEnded();
}
} // namespace QuellanMasteringDesktop
