/*
 * Swaps XDG_CONFIG_HOME for a temporary path on construction and restores it on destruction, so
 * nested instances must end in reverse order.
 */
#pragma once

#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace QuellanTest
{
// Points the settings at a temporary config home while it lives.
class ScopedConfigHome
{
public:
    ScopedConfigHome()
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        mHadPrevious = previous != nullptr;
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (mHadPrevious)
            mPrevious = previous;
        ::setenv("XDG_CONFIG_HOME", mTemp.path.c_str(), 1);
    }
    ~ScopedConfigHome()
    {
        if (mHadPrevious)
            ::setenv("XDG_CONFIG_HOME", mPrevious.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path Path() const { return mTemp.path; }

private:
    QuellanTest::TempFolder mTemp;
    // Tells an unset variable from an empty one, which mPrevious alone cannot.
    bool mHadPrevious = false;
    std::string mPrevious;
};

} // namespace QuellanTest
