#include "model/TempProjectFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace QuellanMasteringDesktop
{
namespace
{
constexpr const char* scInstancePrefix = "Instance-";
constexpr const char* scLockExtension = ".lock";
// Held while instance folders are created, claimed or removed, so that no
// instance sees another one half-way through.
constexpr const char* scRootLockName = ".lock";

// flock() locks belong to the open file, not to the process, so two projects
// in one process exclude each other as two processes do. The lock ends with
// the process, however it ends.
int OpenAndLock(const juce::File& file, bool wait)
{
    const int handle = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0)
        return -1;
    int status;
    do
        status = ::flock(handle, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (status != 0 && errno == EINTR);
    if (status != 0)
    {
        ::close(handle);
        return -1;
    }
    return handle;
}

void Unlock(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

class ScopedRootLock
{
public:
    explicit ScopedRootLock(const juce::File& root) : mHandle(OpenAndLock(root.getChildFile(scRootLockName), true)) {}
    ~ScopedRootLock() { Unlock(mHandle); }
    bool IsHeld() const { return mHandle >= 0; }

private:
    int mHandle;
};

bool IsInstanceName(const juce::String& name)
{
    return name.startsWith(scInstancePrefix) && name.length() > juce::String(scInstancePrefix).length();
}

// Deletes the folders of instances that no longer run. Called with the root
// lock held.
void DeleteStaleInstances(const juce::File& root)
{
    for (const auto& entry : juce::RangedDirectoryIterator(root, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        if (file.isDirectory())
        {
            // Every live instance has its lock file before its folder exists.
            if (IsInstanceName(file.getFileName()) && !file.withFileExtension(scLockExtension).existsAsFile())
                file.deleteRecursively();
            continue;
        }
        if (!file.hasFileExtension(scLockExtension) || !IsInstanceName(file.getFileNameWithoutExtension()))
            continue;
        const int handle = OpenAndLock(file, false);
        if (handle < 0)
            continue; // its instance is alive
        file.withFileExtension({}).deleteRecursively();
        file.deleteFile();
        Unlock(handle);
    }
}
} // namespace

TempProjectFolder::TempProjectFolder(const juce::File& root) : mRoot(root)
{
    mRoot.createDirectory();
    ScopedRootLock lock(mRoot);
    if (lock.IsHeld())
        DeleteStaleInstances(mRoot);

    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto name = juce::String(scInstancePrefix) + juce::String(static_cast<int>(::getpid())) + "-"
                          + juce::String::toHexString(random.nextInt64()).paddedLeft('0', 16);
        const auto folder = mRoot.getChildFile(name);
        const auto lockFile = folder.withFileExtension(scLockExtension);
        if (folder.exists() || lockFile.exists())
            continue;
        mFolder = folder;
        mLockFile = lockFile;
        mLockHandle = OpenAndLock(lockFile, false);
        return;
    }
    // Nothing free (or the root cannot be read): still a folder of our own.
    mFolder = mRoot.getChildFile(juce::String(scInstancePrefix) + juce::Uuid().toString());
}

TempProjectFolder::~TempProjectFolder()
{
    ScopedRootLock lock(mRoot);
    mFolder.deleteRecursively();
    if (mLockHandle >= 0)
        mLockFile.deleteFile();
    Unlock(mLockHandle);
}
} // namespace QuellanMasteringDesktop
