#include "UserSettings.h"

#include "ProductInfo.h"

namespace QuellanMasteringDesktop
{
namespace UserSettings
{
juce::File GetLinuxConfigHome(const juce::String& xdgConfigHome, const juce::File& home)
{
    // Only a path from the root counts: JUCE would also take "~/..." as
    // absolute, but the variable holds no shell syntax.
    if (xdgConfigHome.startsWithChar('/'))
        return juce::File(xdgConfigHome);
    return home.getChildFile(".config");
}

juce::PropertiesFile::Options MakeOptions(const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "settings";
    options.filenameSuffix = ".properties";
    options.folderName = juce::String(gcCompanyName) + "/" + applicationName;
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    // JUCE resolves folderName against the home folder; an absolute path is
    // taken as it stands, which hands it the XDG folder.
    const auto configHome = GetLinuxConfigHome(
        juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}),
        juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    options.folderName = configHome.getChildFile(options.folderName).getFullPathName();
#endif
    return options;
}
} // namespace UserSettings
} // namespace QuellanMasteringDesktop
