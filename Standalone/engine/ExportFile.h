#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/types.h>

namespace QuellanMasteringDesktop
{
// One output file of an export. It is written as a short hidden temporary
// file beside the target and renamed over the target only once every byte,
// the header included, is known to be on disk; until then, and whenever
// anything fails, the file that was there stays as it was and the
// temporary file is removed.
//
// The target is replaced, never written through: an existing target that is
// not a regular file (a folder, pipe, device or socket) is refused. A
// symbolic link is followed: the file it points to is replaced and the link
// stays; a link to nothing, or to anything but a regular file, is refused.
//
// The temporary name carries the process id and the file is locked while it
// is written, so the leftovers of a process that died mid-export can be told
// from a live export and are removed by the next export into that folder.
class ExportFile
{
public:
    explicit ExportFile(const juce::File& target);
    ~ExportFile();

    // Checks the target, removes dead exports' leftovers beside it and
    // creates the temporary file. Empty when ready, else the reason.
    juce::String Open();
    // The stream over the temporary file, for a writer to own. Every failure
    // of it, including the last flush when it is deleted, is kept for Commit.
    std::unique_ptr<juce::OutputStream> CreateStream(int bufferBytes);
    // After the stream is gone: checks that everything was written, flushes
    // the file to disk and renames it over the target. Empty on success,
    // else the reason (and the target is untouched).
    juce::String Commit();
    // Why a write failed, empty while none has.
    juce::String GetFailure() const;

    // The file that is replaced: the target, or the file its link points to.
    const juce::File& GetDestination() const { return mDestination; }
    juce::File GetTemporaryFile() const;

    // Empty when the target may be replaced by an export; resolved is then
    // the file that will be replaced.
    static juce::String CheckTarget(const juce::File& target, juce::File& resolved);
    // Both name one existing file (symbolic links followed, hard links alike).
    static bool IsSameFile(const juce::File& a, const juce::File& b);
    // Removes the temporary files that exports of dead processes left in folder.
    static void RemoveLeftovers(const juce::File& folder);
    static bool ProcessIsAlive(int pid);

    // Tests stand in for the write system call, to play a full disk.
    using WriteCall = ssize_t (*)(int fd, const void* data, size_t bytes);
    static void SetWriteCallForTests(WriteCall call);

    struct State;

private:
    juce::File mTarget;
    juce::File mDestination;
    std::shared_ptr<State> mState;

    JUCE_DECLARE_NON_COPYABLE(ExportFile)
};
} // namespace QuellanMasteringDesktop
