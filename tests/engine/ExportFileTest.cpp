// Where an export's file goes: a full disk, targets that are not files,
// outputs that name the input, and what killed exports leave behind. The
// render tool is driven through its own job code.
#include "EngineTestSupport.h"

#include <engine/ExportEngine.h>
#include <engine/ExportFile.h>
#include <model/Project.h>
#include <model/Styles.h>

#if QUELLAN_HAVE_RENDER_JOB
#include <RenderJob.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace QuellanMasteringDesktop;

namespace
{
using QuellanTest::ResultListener;

const char* Path(const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

juce::MemoryBlock Bytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

juce::MemoryBlock RandomBytes(size_t size, int seed)
{
    juce::MemoryBlock block(size);
    juce::Random(seed).fillBitsRandomly(block.getData(), size);
    return block;
}

// The export's temporary files in a folder.
int TemporaryFiles(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFilesAndDirectories, false, ".quellan-*").size();
}

// A process id that certainly belonged to a process that has ended.
int DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<int>(child);
}

// Stands for a disk with a given number of bytes left.
std::atomic<long long> gBytesLeft{0};
ssize_t WriteUntilFull(int fd, const void* data, size_t bytes)
{
    if (gBytesLeft.load() <= 0)
    {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t n = ::write(fd, data, std::min<size_t>(bytes, static_cast<size_t>(gBytesLeft.load())));
    if (n > 0)
        gBytesLeft -= n;
    return n;
}

class ExportFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File source = Folder().getChildFile("mix.wav");
        // Half a second of noise: a 16-bit master of about 88 KB.
        juce::Random random(7);
        QuellanTest::WriteWav(source, 44100, 16, 22050,
                              [&](int, juce::int64) { return 0.1f * (random.nextFloat() * 2.0f - 1.0f); });
        ASSERT_TRUE(project.AddSong(source, styles.GetStyle(0)).wasOk());
        project.GetSong(0)->title = "Mix";
        project.GetCurrentSongValue() = 0;
        // What an export of the song holds, written where nothing can go wrong.
        const juce::File reference = Folder().getChildFile("reference.wav");
        ASSERT_TRUE(Export(reference)) << listener.reason;
        master = Bytes(reference);
        ASSERT_GT(master.getSize(), 80000u);
    }

    juce::File Folder() const { return QuellanTest::ToFile(folder.path); }

    bool Export(const juce::File& target)
    {
        ExportEngine e(host);
        e.mListener = &listener;
        e.mProject = &project;
        e.mOutputPath = target.getFullPathName();
        e.mExtension = ".wav";
        e.mBitsPerSample = 16;
        e.mOutputSampleRate = 44100;
        listener = ResultListener();
        EXPECT_TRUE(e.Start());
        EXPECT_TRUE(QuellanTest::PumpUntil([&] { return listener.ended || listener.failed; }, 60000));
        EXPECT_TRUE(QuellanTest::PumpUntil([&] { return !e.isThreadRunning(); }));
        return listener.ended;
    }

    // An export onto a disk too small for it: it fails, says why and leaves
    // the earlier file exactly as it was, with no temporary file beside it.
    void ExpectFullDiskFails(const juce::File& disk, const juce::String& label)
    {
        const juce::File target = disk.getChildFile("out.wav");
        const juce::MemoryBlock old = RandomBytes(20000, 3);
        ASSERT_TRUE(target.replaceWithData(old.getData(), old.getSize()));
        EXPECT_FALSE(Export(target)) << label;
        EXPECT_TRUE(listener.reason.contains("No space left")) << label << ": " << listener.reason;
        EXPECT_TRUE(Bytes(target) == old) << label;
        EXPECT_EQ(TemporaryFiles(disk), 0) << label;
    }

    QuellanTest::TempFolder folder;
    QuellanTest::EngineTestEnvironment environment;
    QuellanTest::EngineTestHost host;
    Project project{environment};
    Styles styles;
    ResultListener listener;
    juce::MemoryBlock master;
};

// A real small file system, filled up to a page less than the master needs,
// so only the last buffered bytes and the header find no room (as root; the
// stand-in below covers the same ground without mounting).
TEST_F(ExportFileTest, FullTmpfsFailsAndKeepsTheOldFile)
{
    const juce::File disk = Folder().getChildFile("disk");
    ASSERT_TRUE(disk.createDirectory());
    if (::mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount
    {
        juce::File disk;
        ~Unmount() { ::umount2(disk.getFullPathName().toRawUTF8(), MNT_DETACH); }
    } const unmount{disk};

    const juce::File target = disk.getChildFile("out.wav");
    ASSERT_TRUE(target.replaceWithData(RandomBytes(20000, 3).getData(), 20000));
    struct statvfs space{};
    ASSERT_EQ(::statvfs(disk.getFullPathName().toRawUTF8(), &space), 0);
    const long long page = static_cast<long long>(space.f_frsize);
    const long long free = static_cast<long long>(space.f_bavail) * page;
    const long long pagesNeeded = (static_cast<long long>(master.getSize()) + page - 1) / page;
    const long long filler = free - (pagesNeeded - 1) * page;
    ASSERT_GT(filler, 0);
    const juce::MemoryBlock zeros(static_cast<size_t>(filler), true);
    ASSERT_TRUE(disk.getChildFile("filler").replaceWithData(zeros.getData(), zeros.getSize()));
    ExpectFullDiskFails(disk, "tmpfs");
}

TEST_F(ExportFileTest, FailingWritesFailAndKeepTheOldFile)
{
    const long long size = static_cast<long long>(master.getSize());
    const std::pair<const char*, long long> disks[] = {
        {"only the last flush fails", size - 100}, 
        {"the header finds no room", size - 10}, {"full half way", size / 2}};
    ExportFile::SetWriteCallForTests(WriteUntilFull);
    for (const auto& [label, room] : disks)
    {
        gBytesLeft = room;
        ExpectFullDiskFails(Folder(), label);
    }
    ExportFile::SetWriteCallForTests(nullptr);
}

TEST_F(ExportFileTest, TargetsThatAreNotRegularFilesAreRefusedAndLinksFollowed)
{
    const juce::File dir = Folder();
    const auto path = [&](const char* name) { return dir.getChildFile(name).getFullPathName().toStdString(); };
    ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0644), 0);
    ASSERT_TRUE(dir.getChildFile("folder.wav").createDirectory());
    const bool device = ::mknod(path("null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; // root only
    ASSERT_TRUE(dir.getChildFile("old.wav").replaceWithText("an earlier export"));
    ASSERT_EQ(::symlink("old.wav", path("link.wav").c_str()), 0);
    ASSERT_EQ(::symlink("pipe.wav", path("link-to-pipe.wav").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.wav", path("dangling.wav").c_str()), 0);
    const std::string longest = std::string(251, 'n') + ".wav"; // 255 bytes, the longest legal name

    struct Case
    {
        std::string name;
        const char* refusal; // empty: exported
        mode_t kind;         // what the name still is afterwards
        std::string written; // the file that holds the master
    } const cases[] = {
        {"pipe.wav", "pipe", S_IFIFO, ""},
        {"null.wav", "device", S_IFCHR, ""},
        {"folder.wav", "folder", S_IFDIR, ""},
        {"link-to-pipe.wav", "pipe", S_IFLNK, ""},
        {"dangling.wav", "points to nothing", S_IFLNK, ""},
        {"link.wav", "", S_IFLNK, "old.wav"},
        {longest, "", S_IFREG, longest},
    };
    for (const auto& c : cases)
    {
        if (c.kind == S_IFCHR && !device)
            continue;
        const bool exported = Export(dir.getChildFile(c.name));
        EXPECT_EQ(exported, *c.refusal == 0) << c.name << ": " << listener.reason;
        EXPECT_TRUE(listener.reason.contains(c.refusal)) << c.name << ": " << listener.reason;
        struct stat info{};
        ASSERT_EQ(::lstat(path(c.name.c_str()).c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & S_IFMT, c.kind) << c.name;
        if (!c.written.empty())
        {
            EXPECT_TRUE(Bytes(dir.getChildFile(c.written)) == master) << c.name;
        }
        EXPECT_EQ(TemporaryFiles(dir), 0) << c.name;
    }
}

TEST_F(ExportFileTest, OutputThatIsTheInputIsRefused)
{
    // The dialog's target may be any file, a song's copy in the project too.
    const juce::File copy = project.GetWavFile(0);
    const juce::MemoryBlock song = Bytes(copy);
    const juce::File link = Folder().getChildFile("link.wav");
    const juce::File hard = copy.getParentDirectory().getChildFile("hard.wav");
    ASSERT_EQ(::symlink(Path(copy), Path(link)), 0);
    ASSERT_EQ(::link(Path(copy), Path(hard)), 0);
    for (const juce::File& target : {copy, link, hard})
    {
        EXPECT_FALSE(Export(target)) << target.getFullPathName();
        EXPECT_TRUE(listener.reason.contains("song \"Mix\"")) << listener.reason;
        EXPECT_TRUE(Bytes(copy) == song) << target.getFullPathName();
    }

#if QUELLAN_HAVE_RENDER_JOB
    // The render tool's output named as its input, however it is spelled.
    const juce::File input = Folder().getChildFile("mix.wav");
    const juce::MemoryBlock mix = Bytes(input);
    const juce::File inputHard = Folder().getChildFile("mix-hard.wav");
    const juce::File inputLink = Folder().getChildFile("mix-link.wav");
    ASSERT_EQ(::link(Path(input), Path(inputHard)), 0);
    ASSERT_EQ(::symlink("mix.wav", Path(inputLink)), 0);
    QuellanRender::Options options;
    options.bits = 16;
    for (const auto& output : {input, juce::File(Folder().getFullPathName() + "/./mix.wav"), inputHard, inputLink})
    {
        const auto result = QuellanRender::Render(input, output, options);
        EXPECT_TRUE(result.failed()) << output.getFullPathName();
        EXPECT_TRUE(result.getErrorMessage().contains("is the input")) << result.getErrorMessage();
        EXPECT_TRUE(Bytes(input) == mix) << output.getFullPathName();
    }
    const auto other = QuellanRender::Render(inputLink, Folder().getChildFile("master.wav"), options);
    EXPECT_TRUE(other.wasOk()) << other.getErrorMessage();
#endif
}

// A process killed mid-export leaves its temporary file beside the target and
// the render tool's project folder in the temporary folder: the next run
// removes those of dead processes, never a live one's, and leaves nothing.
TEST_F(ExportFileTest, LeftoversOfDeadProcessesAreRemoved)
{
    const juce::String dead(DeadPid()), live(static_cast<int>(::getppid()));
    const juce::File out = Folder().getChildFile("out");
    ASSERT_TRUE(out.createDirectory());
    const juce::String names[] = {".quellan-" + dead + "-1", ".quellan-" + live + "-1", ".quellan-" + dead + "-1.wav"};
    for (const auto& name : names)
        ASSERT_TRUE(out.getChildFile(name).replaceWithText("part of an export"));

#if QUELLAN_HAVE_RENDER_JOB
    const juce::File temp = Folder().getChildFile("temp");
    ASSERT_TRUE(temp.createDirectory());
    for (const auto& pid : {dead, live})
        ASSERT_TRUE(temp.getChildFile("quellan-render-" + pid + "-1").getChildFile("song.wav").create());
    // A dead pid's folder whose lock is held: a live render this process
    // cannot see (another pid namespace).
    const juce::File held = temp.getChildFile("quellan-render-" + dead + "-2");
    ASSERT_TRUE(held.getChildFile(".in-use").create());
    const int lock = ::open(Path(held.getChildFile(".in-use")), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const char* const oldTemp = std::getenv("TMPDIR");
    const std::string savedTemp = oldTemp != nullptr ? oldTemp : "";
    ::setenv("TMPDIR", Path(temp), 1);
    QuellanRender::Options options;
    options.bits = 16;
    const juce::File rendered = out.getChildFile("master.wav");
    const auto result = QuellanRender::Render(Folder().getChildFile("mix.wav"), rendered, options);
    if (oldTemp != nullptr)
        ::setenv("TMPDIR", savedTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_FALSE(temp.getChildFile("quellan-render-" + dead + "-1").exists());
    EXPECT_TRUE(temp.getChildFile("quellan-render-" + live + "-1").exists());
    EXPECT_TRUE(held.exists());
    ::close(lock);
    EXPECT_EQ(temp.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << "the run's own folder is gone";
#else
    ASSERT_TRUE(Export(out.getChildFile("master.wav"))) << listener.reason;
#endif

    EXPECT_FALSE(out.getChildFile(names[0]).exists()) << "a dead export's file";
    EXPECT_TRUE(out.getChildFile(names[1]).exists()) << "a live export's file";
    EXPECT_TRUE(out.getChildFile(names[2]).exists()) << "not an export's name";
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3) << "and the master";
}
} // namespace
