#pragma once

#include <juce_core/juce_core.h>

namespace QuellanMasteringDesktop
{
// The process-wide GUI size: 0 is the standard size (1024 x 768 window),
// 1 the small size (880 x 660). Skin images come in one set per size; a
// component picks the set by GetResolution() whenever it loads an image.
// Message thread only.
class GUIResolution
{
public:
    class Listener
    {
    public:
        virtual void GUIResolutionChanged() = 0;

    protected:
        ~Listener() = default;
    };

    static GUIResolution& GetInstance();

    int GetResolution() const noexcept { return mResolution; }
    float GetScale() const noexcept { return mScale; }

    // Listeners hear of a change only, last added first.
    void SetResolution(bool low);

    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    static constexpr int scStandard = 0;
    static constexpr int scSmall = 1;
    static constexpr float scSmallScale = 0.859375f; // 880 / 1024

    // Picks the embedded image of a skin by the current size: "Name" gives
    // Name_png in the standard size and Name13Inch_png in the small one.
    static juce::String ResourceNameFor(const juce::String& baseName, int resolution);

private:
    GUIResolution() = default;

    int mResolution = scStandard;
    float mScale = 1.0f;
    juce::Array<Listener*> mListeners;
};
} // namespace QuellanMasteringDesktop
