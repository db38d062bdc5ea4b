/*
 * Builds one shared format manager on first use, registering the checked formats once under C++'s
 * thread-safe static initialisation.
 */
#include "model/AudioFormatManager.h"

#include "model/CheckedAudioFormats.h"

namespace QuellanMasteringDesktop
{
namespace
{
struct Helper
{
    Helper() { RegisterCheckedFormats(mManager); }

    juce::AudioFormatManager mManager;
};
} // namespace

juce::AudioFormatManager& GetAudioFormatManager()
{
    static Helper sHelper;
    return sHelper.mManager;
}
} // namespace QuellanMasteringDesktop
