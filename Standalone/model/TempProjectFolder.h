#pragma once

#include <juce_core/juce_core.h>

namespace QuellanMasteringDesktop
{
// The folder in which this running instance keeps its unsaved project: one
// folder per instance under "TempProject", so that a second instance never
// touches the songs of the first. Each instance holds an exclusive lock on a
// file beside its folder for as long as it lives; a folder whose lock nobody
// holds belongs to an instance that died, and is deleted by the next instance
// that starts.
class TempProjectFolder
{
public:
    static constexpr const char* scRootName = "TempProject";

    // root: the "TempProject" folder. Creates the root, deletes stale
    // instance folders, then claims a fresh name; the folder itself is
    // created by the project.
    explicit TempProjectFolder(const juce::File& root);
    // Deletes this instance's folder and lock.
    ~TempProjectFolder();

    const juce::File& GetRoot() const { return mRoot; }
    const juce::File& GetFolder() const { return mFolder; }
    // Whether the instance lock is held (false when the root cannot be written).
    bool IsLocked() const { return mLockHandle >= 0; }

private:
    juce::File mRoot;
    juce::File mFolder;
    juce::File mLockFile;
    int mLockHandle = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TempProjectFolder)
};
} // namespace QuellanMasteringDesktop
