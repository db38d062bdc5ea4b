/*
 * Writes an export through a POSIX descriptor into a temporary file beside the target, then swaps
 * it in with one rename. Open() resolves the target, sweeps leftovers and creates the file,
 * CreateStream() gives a writer a buffered stream over it, and Commit() checks, syncs and renames.
 * Stream and ExportFile share one State, whose first recorded error stops later writes and the
 * commit. The stream must be destroyed before Commit(), because its destructor writes out the last
 * buffered bytes.
 */
#include "engine/ExportFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuellanMasteringDesktop
{
namespace
{
// Process-wide; null selects the real write(). WriteAll loads it once per call, so a change takes
// effect with the next WriteAll.
std::atomic<ExportFile::WriteCall> gWriteCall{nullptr};

// ".quellan-<pid>-<n>": short, so that a target name of up to 255 bytes
// still leaves a legal temporary name beside it.
const char* const scTemporaryPrefix = ".quellan-";

juce::String ErrorText(int error) { return juce::String(std::strerror(error)); }

// The pid of a temporary file's name, or 0 when the name is not one.
int PidOfTemporaryName(const char* name)
{
    const size_t prefix = std::strlen(scTemporaryPrefix);
    if (std::strncmp(name, scTemporaryPrefix, prefix) != 0)
        return 0;
    const char* p = name + prefix;
    long pid = 0;
    int digits = 0;
    // At most ten digits are taken; an eleventh is left standing where the dash must be, so the
    // name is rejected.
    for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits)
        pid = pid * 10 + (*p - '0');
    // At least one counter digit must follow the dash: ".quellan-4711-3" yields 4711,
    // ".quellan-4711-" yields 0.
    if (digits == 0 || *p++ != '-' || !(*p >= '0' && *p <= '9'))
        return 0;
    while (*p >= '0' && *p <= '9')
        ++p;
    // Anything after the counter disqualifies the name: ".quellan-4711-3.wav" gives 0, so the
    // sweep leaves such a file alone.
    return *p == 0 && pid > 0 && pid <= 0x7FFFFFFF ? static_cast<int>(pid) : 0;
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}
} // namespace

struct ExportFile::State
{
    // -1 until Open() has created the file, and again once Commit() takes the descriptor to close
    // it.
    int fd = -1;
    juce::File file;
    int error = 0;            // the first failure's errno
    // A highest offset, not a sum of bytes: rewriting a header at offset 0 leaves it unchanged, so
    // Commit() can compare it with the file size.
    juce::int64 written = 0;  // the end of everything written without failure
    bool committed = false;

    // Later errors are usually consequences of the first, so only that one is kept. A zero errno
    // becomes EIO, since 0 in the field means no failure.
    void Fail(int e)
    {
        if (error == 0)
            error = e != 0 ? e : EIO;
    }

    bool WriteAll(const char* data, size_t bytes)
    {
        const WriteCall call = gWriteCall.load();
        // write() may take only part of the data; the loop carries on from where it stopped.
        while (bytes > 0)
        {
            const ssize_t n = call != nullptr ? call(fd, data, bytes) : ::write(fd, data, bytes);
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // A return of 0 sets no errno, so it is recorded as a full disk instead of looping
                // forever.
                Fail(n < 0 ? errno : ENOSPC);
                return false;
            }
            data += n;
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }
};

namespace
{
// Buffered writes straight to the descriptor, keeping the first failure: the
// framework's writers ignore what their last header write and flush return.
class TemporaryStream : public juce::OutputStream
{
public:
    // The capacity is at least one byte, even for a zero or negative request.
    TemporaryStream(std::shared_ptr<ExportFile::State> state, int bufferBytes)
        : mState(std::move(state)), mBuffer(static_cast<size_t>(std::max(bufferBytes, 1))),
          mCapacity(static_cast<size_t>(std::max(bufferBytes, 1)))
    {
    }
    ~TemporaryStream() override { FlushBuffer(); }

    void flush() override { FlushBuffer(); }

    bool setPosition(juce::int64 position) override
    {
        // Buffered bytes belong at the old offset and must go out before the descriptor moves.
        if (!FlushBuffer())
            return false;
        if (::lseek(mState->fd, static_cast<off_t>(position), SEEK_SET) < 0)
        {
            mState->Fail(errno);
            return false;
        }
        mStart = position;
        return true;
    }

    juce::int64 getPosition() override { return mStart + static_cast<juce::int64>(mUsed); }

    bool write(const void* data, size_t bytes) override
    {
        if (mState->error != 0)
            return false;
        // With a capacity of 32768 and 30000 bytes held, 4000 more do not fit: the 30000 are
        // written first, then the 4000 are buffered.
        if (mUsed + bytes > mCapacity && !FlushBuffer())
            return false;
        // Blocks of at least a full buffer skip the copy. The buffer is empty here, as any held
        // bytes would have forced the flush above, so the order in the file is kept.
        if (bytes >= mCapacity)
        {
            if (!mState->WriteAll(static_cast<const char*>(data), bytes))
                return false;
            mStart += static_cast<juce::int64>(bytes);
            mState->written = std::max(mState->written, mStart);
            StartWriteBack();
            return true;
        }
        std::memcpy(mBuffer.getData() + mUsed, data, bytes);
        mUsed += bytes;
        return true;
    }

private:
    bool FlushBuffer()
    {
        if (mUsed == 0)
            return mState->error == 0;
        const bool ok = mState->error == 0 && mState->WriteAll(mBuffer.getData(), mUsed);
        // The position advances and the buffer is emptied even on failure, so the writer's offsets
        // stay consistent; the recorded error, not the position, tells that bytes were lost.
        mStart += static_cast<juce::int64>(mUsed);
        mUsed = 0;
        if (ok)
        {
            mState->written = std::max(mState->written, mStart);
            StartWriteBack();
        }
        return ok;
    }

    // Hands what is written so far to the disk while the export goes on, so
    // the commit's fsync waits for the last stretch only. Failures show there.
    void StartWriteBack()
    {
#if defined(__linux__)
        // 4 MiB of growth per request. Rewrites of earlier offsets do not raise the written end,
        // so they are left to the fsync in Commit().
        constexpr juce::int64 scWriteBackBytes = 4 << 20;
        if (mState->written - mWriteBackFrom < scWriteBackBytes)
            return;
        ::sync_file_range(mState->fd, static_cast<off_t>(mWriteBackFrom),
                          static_cast<off_t>(mState->written - mWriteBackFrom), SYNC_FILE_RANGE_WRITE);
        mWriteBackFrom = mState->written;
#endif
    }

    std::shared_ptr<ExportFile::State> mState;
    juce::HeapBlock<char> mBuffer;
    size_t mCapacity;
    size_t mUsed = 0;
    juce::int64 mStart = 0; // file offset of the buffer's first byte
    juce::int64 mWriteBackFrom = 0;
};
} // namespace

ExportFile::ExportFile(const juce::File& target) : mTarget(target), mDestination(target) {}

ExportFile::~ExportFile()
{
    if (mState == nullptr)
        return;
    // Closing also releases the lock taken in Open().
    if (mState->fd >= 0)
        ::close(mState->fd);
    // Also covers a Commit() that failed after closing the descriptor: the temporary file still
    // exists and is removed here.
    if (!mState->committed)
        ::unlink(mState->file.getFullPathName().toRawUTF8());
}

juce::File ExportFile::GetTemporaryFile() const { return mState != nullptr ? mState->file : juce::File(); }

juce::String ExportFile::Open()
{
    if (auto why = CheckTarget(mTarget, mDestination); why.isNotEmpty())
        return why;
    // Taken from the resolved destination, not from the link: the temporary file then lies in the
    // same folder as the file it replaces, as rename() cannot cross file systems.
    const juce::File folder = mDestination.getParentDirectory();
    RemoveLeftovers(folder);

    // Shared by all ExportFile objects of the process, so exports running side by side get
    // different names.
    static std::atomic<int> counter{0};
    auto state = std::make_shared<State>();
    for (int attempt = 0; attempt < 100 && state->fd < 0; ++attempt)
    {
        const juce::String name =
            scTemporaryPrefix + juce::String(static_cast<int>(::getpid())) + "-" + juce::String(++counter);
        state->file = folder.getChildFile(name);
        // O_EXCL refuses an existing name, links included, so no other file is opened or
        // truncated. Only that case moves on to the next number.
        state->fd = ::open(state->file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (state->fd < 0 && errno != EEXIST)
            return "The file \"" + mTarget.getFullPathName() + "\" cannot be written: " + ErrorText(errno);
    }
    if (state->fd < 0)
        return "The file \"" + mTarget.getFullPathName() + "\" cannot be written: " + ErrorText(EEXIST);
    // Held until the descriptor is closed: another process's clean-up sees
    // the file is in use even if this pid were ever taken for a dead one's.
    ::flock(state->fd, LOCK_EX | LOCK_NB);
    // Set only on success: after a failed Open() the destructor finds no state and unlinks
    // nothing.
    mState = std::move(state);
    return {};
}

std::unique_ptr<juce::OutputStream> ExportFile::CreateStream(int bufferBytes)
{
    if (mState == nullptr || mState->fd < 0)
        return nullptr;
    return std::make_unique<TemporaryStream>(mState, bufferBytes);
}

juce::String ExportFile::GetFailure() const
{
    if (mState == nullptr || mState->error == 0)
        return {};
    return "The file \"" + mTarget.getFullPathName() + "\" cannot be written: " + ErrorText(mState->error);
}

juce::String ExportFile::Commit()
{
    const juce::String failed = "The file \"" + mTarget.getFullPathName() + "\" cannot be written: ";
    if (mState == nullptr || mState->fd < 0)
        return failed + ErrorText(EBADF);
    if (mState->error != 0)
        return GetFailure();
    struct stat info{};
    if (::fstat(mState->fd, &info) != 0)
        return failed + ErrorText(errno);
    // Compares what the file system holds with the highest offset written.
    if (static_cast<juce::int64>(info.st_size) != mState->written)
        return failed + "only " + juce::String(static_cast<juce::int64>(info.st_size)) + " of "
               + juce::String(mState->written) + " bytes reached the disk";
    // Must precede the rename; otherwise a crash could leave the target's name on a file whose
    // data never arrived.
    if (::fsync(mState->fd) != 0)
        return failed + ErrorText(errno);
    // Cleared before close(), because the number may be reused afterwards and the destructor must
    // not close it a second time.
    const int fd = mState->fd;
    mState->fd = -1;
    if (::close(fd) != 0)
        return failed + ErrorText(errno);
    // Replaces the destination in one step: other processes see either the old file or the
    // complete new one.
    if (::rename(mState->file.getFullPathName().toRawUTF8(), mDestination.getFullPathName().toRawUTF8()) != 0)
        return "The file \"" + mTarget.getFullPathName() + "\" cannot be replaced: " + ErrorText(errno);
    mState->committed = true;
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(mDestination.getParentDirectory().getFullPathName().toRawUTF8(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

juce::String ExportFile::CheckTarget(const juce::File& target, juce::File& resolved)
{
    resolved = target;
    const juce::String path = target.getFullPathName();
    const juce::String quoted = "\"" + path + "\"";
    struct stat info{};
    // lstat() looks at the link itself, where stat() would already report the file behind it.
    if (::lstat(path.toRawUTF8(), &info) != 0)
    {
        // A missing target is fine as long as its folder exists.
        if (errno != ENOENT)
            return "The file " + quoted + " cannot be written: " + ErrorText(errno);
        if (!target.getParentDirectory().isDirectory())
            return "The folder of " + quoted + " does not exist";
        return {};
    }
    if (S_ISLNK(info.st_mode))
    {
        // Resolves a whole chain of links and returns a malloc'd string, hence the free() below.
        char* real = ::realpath(path.toRawUTF8(), nullptr);
        if (real == nullptr)
            return "The link " + quoted + " points to nothing that can be replaced";
        resolved = juce::File(juce::String::fromUTF8(real));
        ::free(real);
        if (::stat(resolved.getFullPathName().toRawUTF8(), &info) != 0)
            return "The link " + quoted + " points to nothing that can be replaced";
        if (!S_ISREG(info.st_mode))
            return "The link " + quoted + " points to " + KindOf(info.st_mode)
                   + ", not to an audio file: it is not replaced";
        return {};
    }
    if (!S_ISREG(info.st_mode))
        return quoted + " is " + KindOf(info.st_mode) + ", not an audio file: it is not replaced";
    return {};
}

bool ExportFile::IsSameFile(const juce::File& a, const juce::File& b)
{
    // Device and inode together identify a file. If either path does not exist the answer is
    // false.
    struct stat first{}, second{};
    return ::stat(a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat(b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool ExportFile::ProcessIsAlive(int pid)
{
    // EPERM: it exists, under another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void ExportFile::RemoveLeftovers(const juce::File& folder)
{
    const int dir = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    // On success the directory stream owns dir, and closedir() closes it.
    DIR* entries = ::fdopendir(dir);
    if (entries == nullptr)
    {
        ::close(dir);
        return;
    }
    const int self = static_cast<int>(::getpid());
    while (const dirent* entry = ::readdir(entries))
    {
        const int pid = PidOfTemporaryName(entry->d_name);
        // This process's own files may belong to another export still running, so they are
        // skipped.
        if (pid == 0 || pid == self || ProcessIsAlive(pid))
            continue;
        // O_NONBLOCK keeps a pipe of that name from hanging the sweep, and O_NOFOLLOW refuses a
        // link.
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info{};
        // The lock fails while an export still holds the file open, so a live one survives even if
        // its pid looked dead.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
}

void ExportFile::SetWriteCallForTests(WriteCall call) { gWriteCall = call; }
} // namespace QuellanMasteringDesktop
