#include "GUIResolution.h"

namespace QuellanMasteringDesktop
{
GUIResolution& GUIResolution::GetInstance()
{
    static GUIResolution sInstance;
    return sInstance;
}

void GUIResolution::SetResolution(bool low)
{
    const int previous = mResolution;
    mResolution = low ? scSmall : scStandard;
    mScale = low ? scSmallScale : 1.0f;
    if (mResolution == previous)
        return;

    // A listener may remove itself or others while it is called: clamping
    // the index to the new size means nobody is skipped or called twice.
    for (int i = mListeners.size(); --i >= 0;)
    {
        mListeners.getUnchecked(i)->GUIResolutionChanged();
        i = juce::jmin(i, mListeners.size());
    }
}

void GUIResolution::AddListener(Listener* listener)
{
    if (listener != nullptr)
        mListeners.addIfNotAlreadyThere(listener);
}

void GUIResolution::RemoveListener(Listener* listener)
{
    mListeners.removeFirstMatchingValue(listener);
}

juce::String GUIResolution::ResourceNameFor(const juce::String& baseName, int resolution)
{
    return baseName + (resolution == scSmall ? "13Inch_png" : "_png");
}
} // namespace QuellanMasteringDesktop
