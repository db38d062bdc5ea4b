/*
 * Runs one export of one audio file without a window. Render refuses an output that is the input,
 * then opens a Session, imports the file and exports it, handing back the first failure it meets.
 * A Session owns a throwaway project in a temporary folder; Import has to come before Export,
 * because Export works on the project's current song. Export runs the message loop until its
 * listener has noted the end or the failure of the export.
 */
#include "RenderJob.h"

#include <engine/ExportEngine.h>
#include <engine/ExportFile.h>
#include <engine/ExportFileNames.h>
#include <model/ModelEnvironment.h>
#include <model/Project.h>
#include <model/Styles.h>

#include <atomic>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace QuellanRender
{
namespace
{
// The temporary project lives in a folder of its own, removed at the end.
// Its name carries the process id and a lock file in it is held while it is
// used, so the folders of a render that was killed are told from those of a
// live one (even one whose pid this process cannot see) and removed by the
// next render.
class TempEnvironment : public QuellanMasteringDesktop::ModelEnvironment
{
public:
    TempEnvironment()
    {
        const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        // The sweep comes before this object's own folder exists, so it cannot meet that folder.
        RemoveLeftovers(temp);
        // Shared by the whole process, so a second session gets another number: with pid 4711 the
        // folders end in 4711-1 and 4711-2. The loop also steps over a name already on disk.
        static std::atomic<int> counter{0};
        const juce::String prefix = scFolderPrefix + juce::String(static_cast<int>(::getpid())) + "-";
        do
            mFolder = temp.getChildFile(prefix + juce::String(++counter));
        while (mFolder.exists());
        mFolder.createDirectory();
        // O_CLOEXEC keeps the descriptor out of programs this process starts, where it would hold
        // the lock on after this object is gone.
        mLock = ::open(mFolder.getChildFile(scLockName).getFullPathName().toRawUTF8(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mLock >= 0)
            ::flock(mLock, LOCK_EX | LOCK_NB);
    }
    ~TempEnvironment() override
    {
        // The lock is released only after the deletion, by closing the descriptor.
        mFolder.deleteRecursively();
        if (mLock >= 0)
            ::close(mLock);
    }
    juce::File GetSettingsFolder() const override { return mFolder; }
    void ClearThumbnailCache() override {}

private:
    static constexpr const char* scFolderPrefix = "quellan-render-";
    static constexpr const char* scLockName = ".in-use";

    static void RemoveLeftovers(const juce::File& temp)
    {
        const juce::String pattern = juce::String(scFolderPrefix) + "*";
        const auto folders = temp.findChildFiles(juce::File::findDirectories, false, pattern);
        for (const auto& folder : folders)
        {
            // For "quellan-render-4711-2", pid is "4711" and number is "2".
            const juce::String rest = folder.getFileName().fromFirstOccurrenceOf(scFolderPrefix, false, false);
            const juce::String pid = rest.upToFirstOccurrenceOf("-", false, false);
            const juce::String number = rest.fromFirstOccurrenceOf("-", false, false);
            // Only names of the exact form made above are touched. Nine digits at most keep the
            // pid within an int, and a symbolic link is left alone so that the deletion stays
            // inside the temporary folder.
            if (pid.isEmpty() || !pid.containsOnly("0123456789") || number.isEmpty()
                || !number.containsOnly("0123456789") || pid.length() > 9 || folder.isSymbolicLink()
                || QuellanMasteringDesktop::ExportFile::ProcessIsAlive(pid.getIntValue()))
                continue;
            // O_NONBLOCK keeps the open from waiting if the name turns out to be a pipe, and
            // O_NOFOLLOW makes it fail on a link.
            const int lock = ::open(folder.getChildFile(scLockName).getFullPathName().toRawUTF8(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            // A lock that can be taken has no living holder. One that is still held makes flock
            // fail at once because of LOCK_NB, and the folder stays.
            if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) == 0)
                folder.deleteRecursively();
            if (lock >= 0)
                ::close(lock);
        }
    }

    juce::File mFolder;
    int mLock = -1;
};

class Outcome : public QuellanMasteringDesktop::ExportEngineListener
{
public:
    void ExportEngineEnded() override { done = true; }
    void ExportEngineFailed(juce::String why) override
    {
        done = true;
        // An empty reason means success to Session::Export, so a failure without a text needs one
        // here.
        reason = why.isNotEmpty() ? why : juce::String("The export failed");
    }
    bool done = false;
    juce::String reason;
};

// The master never replaces its own mix, however the output names it (a
// link, "./", a hard link).
juce::Result CheckOutput(const juce::File& input, const juce::File& output)
{
    if (QuellanMasteringDesktop::ExportFile::IsSameFile(input, output))
        return juce::Result::fail("the output \"" + output.getFullPathName() + "\" is the input file");
    return juce::Result::ok();
}
} // namespace

int DefaultRate(double inputRate)
{
    // The rates ascend, so the first match is the lowest one that loses no bandwidth: 22050 gives
    // 44100, 50000 gives 88200, and 192000 falls through to 96000.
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
    // Must stay above project, which is built from it. Members are destroyed in reverse order, so
    // the project is gone before its folder is deleted.
    TempEnvironment environment;
    QuellanMasteringDesktop::Styles styles;
    QuellanMasteringDesktop::Project project{environment};
};

Session::Session() : m(std::make_unique<Members>()) {}
// Defined here because unique_ptr needs the complete Members type to delete it.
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
    // Makes the last song of the project the current one, which is the one Export renders.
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
    // Declared before the exporter, which keeps a pointer to it, so that it is destroyed later.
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
    // Returning here matters: the loop below ends only through a listener call.
    if (!exporter.Start())
        return juce::Result::fail("the export could not start");
    while (!outcome.done)
    {
        // Dispatches messages for about 5 ms at a time, so progress is reported between the
        // slices.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (progress)
            progress(exporter.GetProgress());
    }
    // The thread is stopped before the reason is read and before the objects it was given go out
    // of scope.
    exporter.stopThread(exporter.mStopTimeoutMs);
    return outcome.reason.isEmpty() ? juce::Result::ok() : juce::Result::fail(outcome.reason);
}

juce::Result Render(const juce::File& input, const juce::File& output, const Options& options,
                    const std::function<void(double)>& progress)
{
    // Checked first, so a refused output costs neither a temporary folder nor an import.
    if (const auto checked = CheckOutput(input, output); checked.failed())
        return checked;
    Session session;
    if (const auto imported = session.Import(input, options.style); imported.failed())
        return imported;
    return session.Export(output, options, progress);
}
} // namespace QuellanRender
