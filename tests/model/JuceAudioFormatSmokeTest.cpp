// Proves the JUCE build with the system codecs: a WAV written through the
// format manager reads back with the same samples.
#include <support/TempFolder.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

TEST(JuceBuild, WavWrittenThroughFormatManagerReadsBack)
{
    QuellanTest::TempFolder tmp;
    const juce::File file(juce::String((tmp.path / "smoke.wav").string()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The lookup yields null when the build lacks the codec, so a missing FLAC or Ogg stops the
    // test here.
    ASSERT_NE(formats.findFormatForFileExtension("flac"), nullptr);
    ASSERT_NE(formats.findFormatForFileExtension("ogg"), nullptr);

    juce::AudioBuffer<float> written(2, 441);
    for (int i = 0; i < written.getNumSamples(); ++i)
    {
        // The left ramp runs from -0.4 to about 0.46 and the right from 0 to about -0.43, so
        // neither clips and swapped channels differ.
        written.setSample(0, i, float(i) / 512.0f - 0.4f);
        written.setSample(1, i, -float(i) / 1024.0f);
    }
    {
        // The block ends the writer's life before the file is read, because destroying it
        // completes the WAV header and closes the stream it owns.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(written, 0, written.getNumSamples()));
    }

    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    ASSERT_EQ(reader->lengthInSamples, 441);
    juce::AudioBuffer<float> read(2, 441);
    ASSERT_TRUE(reader->read(&read, 0, 441, 0, true, true));
    // The tolerance, 1/8388608 or 2^-23, is one step of a 24-bit sample, which leaves room for
    // rounding only.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 441; ++i)
            EXPECT_NEAR(read.getSample(ch, i), written.getSample(ch, i), 1.0 / 8388608.0) << ch << ":" << i;
}
