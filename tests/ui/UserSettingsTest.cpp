/*
 * Checks where the user's settings land on Linux. The first test feeds a config value and a home
 * folder straight into the path rule, so it needs no environment. The second, built only on Linux,
 * sets the real variable, builds the options from it and then puts the environment back, since the
 * variable is shared by the whole process.
 */
#include "ui/app/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace QuellanMasteringDesktop;

TEST(UserSettings, LinuxConfigHomeFollowsTheXdgRule)
{
    const juce::File home("/home/someone");
    struct Case
    {
        const char* xdg;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/home/someone/.config"},
        {"/data/cfg", "/data/cfg"},
        {"relative/cfg", "/home/someone/.config"}, // invalid by the XDG rule
        {"./cfg", "/home/someone/.config"},
        {"~/cfg", "/home/someone/.config"}, // no shell expansion: not absolute
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserSettings::GetLinuxConfigHome(c.xdg, home).getFullPathName(), c.expected) << "'" << c.xdg << "'";
}

#if JUCE_LINUX
TEST(UserSettings, SettingsFileSitsInTheCompanyAndProductFolderOfTheConfigHome)
{
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv runs, because the text getenv points to may change once the variable is
    // set again.
    const juce::String saved = previous != nullptr ? juce::String(previous) : juce::String();

    ::setenv("XDG_CONFIG_HOME", "/tmp/quellan-xdg", 1);
    const auto options = UserSettings::MakeOptions("Quellan");
    EXPECT_EQ(options.getDefaultFile().getFullPathName(), "/tmp/quellan-xdg/Orvane/Quellan/settings.properties");
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE(options.commonToAllUsers);

    // An unset variable is removed again rather than left behind as an empty one.
    if (previous != nullptr)
        ::setenv("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
#endif
