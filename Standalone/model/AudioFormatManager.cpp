#include "model/AudioFormatManager.h"

namespace QuellanMasteringDesktop
{
namespace
{
struct Helper
{
    Helper() { mManager.registerBasicFormats(); }

    juce::AudioFormatManager mManager;
};
} // namespace

juce::AudioFormatManager& GetAudioFormatManager()
{
    static Helper sHelper;
    return sHelper.mManager;
}
} // namespace QuellanMasteringDesktop
