#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QuellanMasteringDesktop
{
// Draws the eye to controls whose default changed and to units that newly
// appear: glowing copies laid over them fade out twice, then go. Message
// thread only. Flashers refer to their source or parent through safe
// pointers, so a component deleted during a flash is never shown again.
class FlashingEffect
{
public:
    static const juce::Colour gcFlashColor;

    class Flasher : public juce::Component
    {
    public:
        Flasher(juce::Image source, int margin);
        ~Flasher() override;

        void paint(juce::Graphics& g) override;
        virtual void show() = 0;
        virtual const void* getSource() const = 0;

        const juce::Image& GetImage() const noexcept { return mImage; }
        int GetMargin() const noexcept { return mMargin; }

    protected:
        juce::Image mImage;
        int mMargin = 0;
        juce::DropShadowEffect mGlow;
    };

    class ComponentFlasher : public Flasher
    {
    public:
        ComponentFlasher(juce::Component* source, int margin, juce::Image image);
        void show() override;
        const void* getSource() const override;

    private:
        juce::Component::SafePointer<juce::Component> mSource;
    };

    class ImageFlasher : public Flasher
    {
    public:
        ImageFlasher(juce::Image image, int margin, juce::Component* parent, juce::Rectangle<int> area);
        void show() override;
        const void* getSource() const override;

    private:
        juce::Component::SafePointer<juce::Component> mParent;
        juce::Rectangle<int> mArea;
    };

    FlashingEffect();
    ~FlashingEffect();

    // Nothing is shown until Start.
    void AddComponent(juce::Component* component, int margin, juce::Image image);
    void AddImage(juce::Image image, juce::Component* parent, juce::Rectangle<int> const& area, int margin);
    void Start();

    // One animation step, given the milliseconds since the last tick.
    void Animate(unsigned int elapsedMs);

    static void ApplyComponentGlowEffect(juce::Component* component, juce::DropShadowEffect& effect);

    int GetNumFlashers() const noexcept { return mFlashers.size(); }
    Flasher* GetFlasher(int index) const noexcept { return mFlashers[index]; }
    int GetFadesLeft() const noexcept { return mFadesLeft; }
    bool IsRunning() const { return mAnimator.isTimerRunning(); }

private:
    class Animator : private juce::Timer
    {
    public:
        explicit Animator(FlashingEffect& owner) : mOwner(&owner) {}
        ~Animator() override { stopTimer(); }

        void Start(int intervalMs)
        {
            mLastTick = 0;
            startTimer(intervalMs);
        }
        void Stop() { stopTimer(); }
        bool isTimerRunning() const { return juce::Timer::isTimerRunning(); }

    private:
        void timerCallback() override;

        FlashingEffect* mOwner = nullptr;
        juce::uint32 mLastTick = 0;
    };

    juce::OwnedArray<Flasher> mFlashers;
    Animator mAnimator;
    int mFadesLeft = 0;
    int mFadeTimeMs = 500;

    JUCE_DECLARE_NON_COPYABLE(FlashingEffect)
};
} // namespace QuellanMasteringDesktop
