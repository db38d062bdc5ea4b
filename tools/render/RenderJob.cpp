#include "RenderJob.h"

#include <engine/ExportEngine.h>
#include <engine/ExportFileNames.h>
#include <model/ModelEnvironment.h>
#include <model/Project.h>
#include <model/Styles.h>

namespace QuellanRender
{
namespace
{
// The temporary project lives in a folder of its own, removed at the end.
class TempEnvironment : public QuellanMasteringDesktop::ModelEnvironment
{
public:
    TempEnvironment()
    {
        mFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getNonexistentChildFile("quellan-render", "", false);
        mFolder.createDirectory();
    }
    ~TempEnvironment() override { mFolder.deleteRecursively(); }
    juce::File GetSettingsFolder() const override { return mFolder; }
    void ClearThumbnailCache() override {}

private:
    juce::File mFolder;
};

class Outcome : public QuellanMasteringDesktop::ExportEngineListener
{
public:
    void ExportEngineEnded() override { done = true; }
    void ExportEngineFailed(juce::String why) override
    {
        done = true;
        reason = why.isNotEmpty() ? why : juce::String("The export failed");
    }
    bool done = false;
    juce::String reason;
};
} // namespace

int DefaultRate(double inputRate)
{
    for (int rate : {44100, 48000, 88200})
        if (inputRate <= rate)
            return rate;
    return 96000;
}

juce::StringArray StyleNames()
{
    QuellanMasteringDesktop::Styles styles;
    juce::StringArray names;
    for (int i = 0; i < styles.GetNumStyles(); ++i)
        names.add(styles.GetStyle(i).name);
    return names;
}

struct Session::Members
{
    TempEnvironment environment;
    QuellanMasteringDesktop::Styles styles;
    QuellanMasteringDesktop::Project project{environment};
};

Session::Session() : m(std::make_unique<Members>()) {}
Session::~Session() = default;

juce::Result Session::Import(const juce::File& input, const juce::String& style)
{
    int styleIndex = -1;
    for (int i = 0; i < m->styles.GetNumStyles(); ++i)
        if (m->styles.GetStyle(i).name.equalsIgnoreCase(style))
            styleIndex = i;
    if (styleIndex < 0)
        return juce::Result::fail("unknown style \"" + style + "\"");
    if (const auto added = m->project.AddSong(input, m->styles.GetStyle(styleIndex)); added.failed())
        return added;
    m->project.GetCurrentSongValue() = m->project.GetNumSongs() - 1;
    return juce::Result::ok();
}

juce::Result Session::Export(const juce::File& output, const Options& options,
                             const std::function<void(double)>& progress)
{
    using namespace QuellanMasteringDesktop;
    const int current = m->project.GetCurrentSongIndex();
    if (current < 0)
        return juce::Result::fail("no song imported");
    Outcome outcome;
    ExportEngine exporter;
    exporter.mListener = &outcome;
    exporter.mProject = &m->project;
    // The file of an export of the current song, by the export's one naming
    // rule: the output as it is given.
    const auto target = GetExportTargetFiles(output, false, options.extension,
                                             juce::StringArray(m->project.GetSong(current)->title.toString()));
    exporter.mOutputPath = target.getFirst().getFullPathName();
    exporter.mExtension = options.extension;
    exporter.mBitsPerSample = options.bits;
    exporter.mOutputSampleRate =
        options.rate > 0 ? options.rate : DefaultRate(m->project.GetSong(current)->sampleRate);
    exporter.mDither = options.dither;
    exporter.mInterSample = options.interSample;
    exporter.mHighQuality = options.highQuality;
    if (!exporter.Start())
        return juce::Result::fail("the export could not start");
    while (!outcome.done)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (progress)
            progress(exporter.GetProgress());
    }
    exporter.stopThread(exporter.mStopTimeoutMs);
    return outcome.reason.isEmpty() ? juce::Result::ok() : juce::Result::fail(outcome.reason);
}

juce::Result Render(const juce::File& input, const juce::File& output, const Options& options,
                    const std::function<void(double)>& progress)
{
    Session session;
    if (const auto imported = session.Import(input, options.style); imported.failed())
        return imported;
    return session.Export(output, options, progress);
}
} // namespace QuellanRender
