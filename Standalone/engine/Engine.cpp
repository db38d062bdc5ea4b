#include "engine/Engine.h"

#include "model/AudioFormatManager.h"

#include <cmath>
#include <limits>

namespace QuellanMasteringDesktop
{
namespace
{
// Song files carry loop points and seek targets as fractions and rates; a
// damaged one must not reach a float-to-integer conversion out of range.
juce::int64 SecondsToSamples(double seconds, double rate)
{
    const double samples = seconds * rate;
    if (!(samples > 0.0))
        return 0;
    constexpr double scLargest = 9.0e15; // well inside int64, exact in a double
    return static_cast<juce::int64>(std::min(samples, scLargest));
}

bool IsPlayingMode(int mode) { return mode == AutomationModeRead || mode == AutomationModeTouch; }
bool IsRecordingMode(int mode) { return mode == AutomationModeTouch || mode == AutomationModeWrite; }
} // namespace

Engine::Engine(juce::AudioDeviceManager* deviceManager, EngineEnvironment& environment)
    : mDeviceManager(deviceManager), mProcessor(environment), mRestWhenIdle(deviceManager != nullptr)
{
    mLoopRange.Write({});
    mTransport.addChangeListener(this);
    mProcessor.addListener(this);
}

Engine::~Engine()
{
    stopTimer();
    mProcessor.removeListener(this);
    mTransport.removeChangeListener(this);
    {
        const juce::ScopedLock lock(mAutomationLock);
        mAutomations = nullptr;
    }
    mTransport.setSource(nullptr);
}

void Engine::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

void Engine::RemoveListener(Listener* listener) { mListeners.removeAllInstancesOf(listener); }

void Engine::Broadcast(void (Listener::*callback)())
{
    // A listener may remove itself (or others) while it is called.
    for (int i = mListeners.size(); --i >= 0;)
    {
        if (i >= mListeners.size())
            continue;
        (mListeners.getUnchecked(i)->*callback)();
    }
}

//==============================================================================
void Engine::OpenAudioFile(const juce::String& path)
{
    CloseAudioFile();

    if (!juce::File::isAbsolutePath(path))
        return;
    std::unique_ptr<juce::AudioFormatReader> reader(GetAudioFormatManager().createReaderFor(juce::File(path)));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return;

    const double rate = reader->sampleRate;
    mReaderSource = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    mReaderSource->setLooping(false);
    AttachReaderSource(0);
    mHasFile = true;
    mRestInterrupted = true;
    mFilePath = path;
    Broadcast(&Listener::EngineFileOpened);

    if (mDeviceManager != nullptr)
    {
        auto setup = mDeviceManager->getAudioDeviceSetup();
        if (setup.sampleRate != rate)
        {
            setup.sampleRate = rate;
            mDeviceManager->setAudioDeviceSetup(setup, false);
        }
    }
}

void Engine::CloseAudioFile()
{
    if (mState.load() != StateStopped)
        StopPlayback();
    mHasFile = false;
    mRestInterrupted = true;
    mTransport.setSource(nullptr);
    mFilePath.clear();
    Broadcast(&Listener::EngineFileClosed);
    mReaderSource.reset();
}

void Engine::StartPlayback(bool record)
{
    mTransport.start();
    mState = StateStartRequested;
    Broadcast(&Listener::EnginePlayStateChanged);
    if (record)
        startTimerHz(scRecordTimerHz);
}

void Engine::StopPlayback()
{
    stopTimer();
    MergeRecords();
    StopTransport();
    mState = StateStopRequested;
    Broadcast(&Listener::EnginePlayStateChanged);
}

void Engine::StopTransport()
{
    if (!mTransport.isPlaying())
        return;
    // The transport's stop waits up to a second for the next block to fade
    // out. When no device pulls blocks (no sound card, or the export thread
    // stopping its own engine) nobody would answer: the source is set again
    // instead, which stops it at once, and the position is kept.
    const bool pulled = mDeviceManager != nullptr && mDeviceManager->getCurrentAudioDevice() != nullptr
                        && mDeviceManager->getCurrentAudioDevice()->isPlaying();
    if (pulled)
    {
        mTransport.stop();
        return;
    }
    AttachReaderSource(mTransport.getNextReadPosition());
    mTransport.sendChangeMessage();
}

void Engine::PrepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    mTransport.prepareToPlay(samplesPerBlockExpected, sampleRate);
    mTransportRate = sampleRate;
    if (mReaderSource != nullptr && !mTransport.isPlaying())
        AttachReaderSource(mTransport.getNextReadPosition());
}

void Engine::AttachReaderSource(juce::int64 position)
{
    // The transport's resampler reads a few samples ahead even at equal
    // rates, so its read position would run ahead of what was heard and loop
    // ends would be missed by those samples: at equal rates the reader is
    // played directly.
    const double fileRate = mReaderSource->getAudioFormatReader()->sampleRate;
    const double correctFor = fileRate == mTransportRate ? 0.0 : fileRate;
    mTransport.setSource(nullptr);
    mTransport.setSource(mReaderSource.get(), 0, nullptr, correctFor, 2);
    mTransport.setNextReadPosition(position);
}

void Engine::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &mTransport)
        return;
    mState = mTransport.isPlaying() ? StatePlaying : StateStopped;
    Broadcast(&Listener::EnginePlayStateChanged);
}

void Engine::Seek(double seconds)
{
    MergeRecords();
    const double length = mTransport.getLengthInSeconds();
    if (!(seconds > 0.0))
        seconds = 0.0;
    mTransport.setPosition(std::min(seconds, length));
    Broadcast(&Listener::EnginePlayStateChanged);
}

void Engine::SetLooping(bool looping)
{
    mLooping.exchange(looping ? 1 : 0);
    if (mReaderSource != nullptr)
        mReaderSource->setLooping(looping);
}

void Engine::SetLoopRange(double startSeconds, double endSeconds)
{
    if (!std::isfinite(startSeconds))
        startSeconds = 0.0;
    if (!std::isfinite(endSeconds))
        endSeconds = startSeconds;
    mLoopRange.Write({startSeconds, std::max(startSeconds, endSeconds)});
}

void Engine::MergeRecords()
{
    if (mAutomations == nullptr)
        return;
    mAutomations->GetInputDriveModel().MergeRecord();
    mAutomations->GetPushModel().MergeRecord();
}

void Engine::SetAutomations(Automations::Ptr automations)
{
    Automations::Ptr previous;
    {
        const juce::ScopedLock lock(mAutomationLock);
        previous = mAutomations;
        mAutomations = std::move(automations);
    }
    // The last reference of the previous curves goes here, on this thread,
    // never on the audio thread.
}

void Engine::SetAutomationMode(int mode)
{
    const juce::ScopedLock lock(mAutomationLock);
    mAutomationMode = mode;
}

Automations::Ptr Engine::GetAutomations() const { return mAutomations; }

int Engine::GetAutomationMode() const { return mAutomationMode; }

//==============================================================================
void Engine::GetNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    if (!mHasFile.load())
    {
        info.clearActiveBufferRegion();
        return;
    }

    // The message thread swaps the curves under this lock; when it is busy
    // the block keeps the parameters of the previous one. Holding the lock
    // while the curves are read keeps them alive without a reference count,
    // so the audio thread never frees them.
    {
        const juce::ScopedTryLock lock(mAutomationLock);
        if (lock.isLocked() && mAutomations != nullptr && IsPlayingMode(mAutomationMode) && mTransport.isPlaying())
            PlayAutomation(*mAutomations);
    }

    ReadSong(info);

    info.buffer->setNotClear();
    juce::AudioBuffer<float> region(info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                    info.startSample, info.numSamples);

    // A chain mode switch on another thread holds this lock for a moment:
    // that block is silent rather than late.
    const juce::ScopedTryLock lock(mProcessor.GetProcessLock());
    if (!lock.isLocked())
    {
        info.clearActiveBufferRegion();
        return;
    }
    if (RestsThisBlock(mProcessor.HandleParams()))
    {
        info.clearActiveBufferRegion();
        return;
    }
    mProcessor.HandleSamples(region);
    CountRestingOutput(region);
}

// The wait covers the chain's tails many times over: its latency (416
// samples), the chain impulse response (9,600 samples at the working rate),
// the final limiter's release (0.6 s) and the slowest timing network of the
// tube limiter (1.76 s; the factory styles use 0.104 s and 0.3 s), which in
// 30 s decays by e^-17, below single-precision resolution.
bool Engine::RestsThisBlock(bool parametersChanged)
{
    // Anything that can move the chain's state without a sound (a drive
    // ramp, a rebuilt response, a reset) starts the count again, so a
    // resting chain is always one that running would leave as it is.
    const unsigned modeChanges = mProcessor.GetChain().GetModeChangeCount();
    const bool interrupted = mRestInterrupted.exchange(false);
    if (parametersChanged || interrupted || modeChanges != mRestModeChanges || !mRestWhenIdle.load()
        || mState.load() != StateStopped || mTransport.isPlaying())
    {
        mRestModeChanges = modeChanges;
        mRestSamples = 0;
    }
    const double rate = mProcessor.getSampleRate();
    const bool rests = rate > 0.0 && static_cast<double>(mRestSamples) >= scRestAfterSeconds * rate;
    mResting.store(rests);
    return rests;
}

void Engine::CountRestingOutput(const juce::AudioBuffer<float>& region)
{
    const int n = region.getNumSamples();
    for (int c = 0; c < region.getNumChannels(); ++c)
    {
        const float* x = region.getReadPointer(c);
        for (int i = 0; i < n; ++i)
            if (!(std::abs(x[i]) <= scRestFloor)) // a NaN is not silence either
            {
                mRestSamples = 0;
                return;
            }
    }
    mRestSamples += n;
}

void Engine::PlayAutomation(Automations& automations)
{
    const float t = static_cast<float>(mTransport.getCurrentPosition());
    if (mInputDriveGesture.load() == 0)
        mProcessor.GetParameter(ParamInputDriveL).setValue(automations.GetInputDriveExchange().Read().GetValueAt(t));
    if (mPushGesture.load() == 0)
        mProcessor.GetParameter(ParamPush).setValue(automations.GetPushExchange().Read().GetValueAt(t));
}

void Engine::ReadSong(const juce::AudioSourceChannelInfo& info)
{
    // A stopped transport does not advance, so it must not be looped either.
    if (mLooping.load() == 0 || !mTransport.isPlaying())
    {
        mTransport.getNextAudioBlock(info);
        return;
    }
    const juce::Range<double> range = mLoopRange.Read();
    const double rate = mProcessor.getSampleRate();
    const juce::int64 start = SecondsToSamples(range.getStart(), rate);
    const juce::int64 end = SecondsToSamples(range.getEnd(), rate);
    // A range within one sample (or none) cannot be looped: play on unsplit,
    // which also keeps the split below from repeating without end.
    if (end <= start)
    {
        mTransport.getNextAudioBlock(info);
        return;
    }

    juce::AudioSourceChannelInfo part(info.buffer, info.startSample, info.numSamples);
    for (;;)
    {
        const juce::int64 next = mTransport.getNextReadPosition();
        if (!(next <= end && end < next + part.numSamples))
            break;
        const int before = static_cast<int>(end - next);
        if (before > 0)
        {
            juce::AudioSourceChannelInfo head(info.buffer, part.startSample, before);
            mTransport.getNextAudioBlock(head);
        }
        mTransport.setNextReadPosition(start);
        mLoopWrapped.exchange(1);
        part.startSample += before;
        part.numSamples -= before;
    }
    if (part.numSamples > 0)
        mTransport.getNextAudioBlock(part);
}

//==============================================================================
AutomationModel* Engine::CurveOf(int index)
{
    if (mAutomations == nullptr)
        return nullptr;
    if (index == ParamInputDriveL)
        return &mAutomations->GetInputDriveModel();
    if (index == ParamPush)
        return &mAutomations->GetPushModel();
    return nullptr;
}

std::atomic<int>* Engine::GestureFlagOf(int index)
{
    if (index == ParamInputDriveL)
        return &mInputDriveGesture;
    if (index == ParamPush)
        return &mPushGesture;
    return nullptr;
}

void Engine::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index)
{
    if (auto* flag = GestureFlagOf(index))
        flag->store(1);
    if (processor != &mProcessor || mAutomationMode != AutomationModeTouch)
        return;
    if (auto* curve = CurveOf(index))
        curve->ClearRecord();
}

void Engine::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index)
{
    if (auto* flag = GestureFlagOf(index))
        flag->store(0);
    if (processor != &mProcessor || mAutomationMode != AutomationModeTouch)
        return;
    if (auto* curve = CurveOf(index))
        curve->MergeRecord();
}

void Engine::audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value)
{
    if (processor != &mProcessor || mAutomations == nullptr)
        return;
    auto* curve = CurveOf(index);
    auto* flag = GestureFlagOf(index);
    if (curve == nullptr || flag == nullptr)
        return;

    if (mAutomationMode == AutomationModeRead)
    {
        // An unedited curve follows the control as a whole.
        if (flag->load() == 1 && curve->GetPoints().size() == 1)
            curve->UpdatePoint(0, {0.0f, value});
        return;
    }
    if (!IsRecordingMode(mAutomationMode) || mState.load() != StatePlaying)
        return;

    int wrapped = 1;
    if (mLoopWrapped.compare_exchange_strong(wrapped, 0))
        MergeRecords();
    if (mAutomationMode != AutomationModeWrite && flag->load() != 1)
        return;
    curve->AddToRecord({static_cast<float>(mTransport.getCurrentPosition()), value});
}

void Engine::audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) {}

void Engine::timerCallback()
{
    int wrapped = 1;
    if (mLoopWrapped.compare_exchange_strong(wrapped, 0))
        MergeRecords();
    if (mState.load() != StatePlaying || mAutomations == nullptr || !IsRecordingMode(mAutomationMode))
        return;

    const float t = static_cast<float>(mTransport.getCurrentPosition());
    const bool write = mAutomationMode == AutomationModeWrite;
    if (write || mInputDriveGesture.load() == 1)
        mAutomations->GetInputDriveModel().AddToRecord({t, mProcessor.GetParameter(ParamInputDriveL).getValue()});
    if (write || mPushGesture.load() == 1)
        mAutomations->GetPushModel().AddToRecord({t, mProcessor.GetParameter(ParamPush).getValue()});
}
} // namespace QuellanMasteringDesktop
