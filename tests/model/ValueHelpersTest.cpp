// The synchronous value source and the process-wide audio format manager.
#include <model/AudioFormatManager.h>
#include <model/SyncValueSource.h>

#include <support/TempFolder.h>

#include <gtest/gtest.h>

using namespace QuellanMasteringDesktop;

namespace
{
struct CountingListener : juce::Value::Listener
{
    void valueChanged(juce::Value& v) override
    {
        ++calls;
        last = v.getValue();
    }
    int calls = 0;
    juce::var last;
};
} // namespace

TEST(SyncValueSource, ListenersRunAtOnceAndOnlyOnARealChange)
{
    // The Value takes over the source, which is reference-counted, so nothing here deletes it.
    juce::Value value(new SyncValueSource(1.0));
    juce::Value bound;
    // Both Values now share one source, so a set through value reaches b as well.
    bound.referTo(value);
    CountingListener a, b;
    value.addListener(&a);
    bound.addListener(&b);

    struct Step
    {
        const char* what;
        juce::var set;
        // Total since the start, not per step. A change of type alone counts: int 1 over double
        // 1.0 brings the first call, and the string over int 1 the second.
        int callsAfter;
    };
    const Step steps[] = {
        {"same value, same type", 1.0, 0},
        {"int 1 replacing double 1.0", 1, 1},
        {"same int again", 1, 1},
        {"a string", "1", 2},
        {"a new number", 2.5, 3},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Assignment passes the var on to the shared source; it does not bind value to another
        // one.
        value = step.set;
        // No message loop has run: the calls happened inside setValue.
        EXPECT_EQ(a.calls, step.callsAfter);
        EXPECT_EQ(b.calls, step.callsAfter);
        EXPECT_TRUE(value.getValue().equalsWithSameType(step.set));
    }
    EXPECT_TRUE(b.last.equalsWithSameType(2.5));
    // The listeners are destroyed before the Values, which must not be left with pointers to them.
    value.removeListener(&a);
    bound.removeListener(&b);
}

TEST(SyncValueSource, DefaultsToVoidUnlikeAnAsynchronousValue)
{
    juce::Value sync(new SyncValueSource());
    EXPECT_TRUE(sync.getValue().isVoid());

    // The framework's own source only reports from the message loop.
    juce::Value plain;
    CountingListener listener;
    plain.addListener(&listener);
    plain = 3;
    EXPECT_EQ(listener.calls, 0);
    // The change was only posted as a message. Running the loop for 50 ms lets it arrive, which is
    // why the count is 0 before and 1 after.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(listener.calls, 1);
    plain.removeListener(&listener);
}

TEST(AudioFormatManager, OneManagerWithTheBasicFormatsInOrder)
{
    auto& manager = GetAudioFormatManager();
    EXPECT_EQ(&manager, &GetAudioFormatManager());

    const char* const names[] = {"WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file"};
    ASSERT_EQ(manager.getNumKnownFormats(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(manager.getKnownFormat(i)->getFormatName(), names[i]);
    EXPECT_EQ(manager.getDefaultFormat()->getFormatName(), "WAV file");
    for (const char* extension : {"wav", "bwf", "aiff", "aif", "flac", "ogg", "mp3"})
        EXPECT_NE(manager.findFormatForFileExtension(extension), nullptr) << extension;
}

TEST(AudioFormatManager, FileThatNoFormatReadsGivesNoReader)
{
    QuellanTest::TempFolder folder;
    const juce::File file(juce::String((folder.path / "notes.wav").string()));
    // The .wav ending gets the file past a check by name, so it is the content that has to be
    // turned down.
    ASSERT_TRUE(file.replaceWithText("these are not samples, whatever the extension says"));
    // The caller owns the reader it is given.
    std::unique_ptr<juce::AudioFormatReader> reader(GetAudioFormatManager().createReaderFor(file));
    EXPECT_EQ(reader, nullptr);
}
