/*
 * Turns controls and images into glowing overlays and fades them from a timer. Adding a control or
 * image renders its glow at once and stores a flasher; Start then places each one in its parent
 * and starts the timer, whose ticks pass the elapsed time to Animate. Animate lowers the alpha of
 * the flashers and counts the fades, and when none are left it deletes the flashers and stops the
 * timer. Each flash therefore needs its own adds before Start.
 */
#include "FlashingEffect.h"

namespace QuellanMasteringDesktop
{
// The fourth value is alpha (160 of 255), so overlapping shadows build up in strength.
const juce::Colour FlashingEffect::gcFlashColor{static_cast<juce::uint8>(251), static_cast<juce::uint8>(176),
                                                static_cast<juce::uint8>(59), static_cast<juce::uint8>(160)};

namespace
{
constexpr int kTickMs = 40;

// Moves the origin out by margin and widens each side by the same: {10, 20, 100, 30} with margin 5
// gives {5, 15, 110, 40}. A negative margin can't produce a negative size.
juce::Rectangle<int> Grown(juce::Rectangle<int> r, int margin)
{
    return {r.getX() - margin, r.getY() - margin, juce::jmax(0, r.getWidth() + 2 * margin),
            juce::jmax(0, r.getHeight() + 2 * margin)};
}
} // namespace

//==============================================================================
FlashingEffect::Flasher::Flasher(juce::Image source, int margin) : mImage(std::move(source)), mMargin(margin)
{
    // The painted glow is cached, so a change of alpha only blends it again.
    setBufferedToImage(true);
    // An overlay only: the control below keeps taking the mouse.
    setInterceptsMouseClicks(false, false);

    if (!mImage.isValid())
        return;
    juce::Image glow(juce::Image::ARGB, mImage.getWidth(), mImage.getHeight(), true);
    {
        juce::Graphics g(glow);
        const int h = margin / 2;
        const juce::Point<int> offsets[] = {{h, h}, {-h, -h}, {h, -h}, {-h, h}};
        // Each pass draws a blurred shadow pushed to one diagonal, with the source on top, so the
        // glow surrounds the shape evenly. With margin 10 the offsets are 5 pixels and the blur
        // radius is 10.
        for (const auto& offset : offsets)
        {
            mGlow.setShadowProperties(juce::DropShadow(gcFlashColor, margin, offset));
            mGlow.applyEffect(mImage, g, 1.0f, 1.0f);
        }
    }
    mImage = glow;
}

FlashingEffect::Flasher::~Flasher() = default;

void FlashingEffect::Flasher::paint(juce::Graphics& g)
{
    g.drawImageAt(mImage, getWidth() / 2 - mImage.getWidth() / 2, getHeight() / 2 - mImage.getHeight() / 2);
}

//==============================================================================
namespace
{
juce::Image SnapshotOf(juce::Component* source, int margin)
{
    if (source == nullptr)
        return {};
    // The snapshot includes an empty border for the glow to spread into; passing false below keeps
    // that border from being clipped to the component.
    const auto area = Grown(source->getLocalBounds(), margin);
    if (area.isEmpty())
        return {};
    return source->createComponentSnapshot(area, false, 1.0f);
}
} // namespace

// A valid image passed in replaces the snapshot and gets no border here. Otherwise the control is
// captured now, so the flash shows it as it looked when added, not at Start.
FlashingEffect::ComponentFlasher::ComponentFlasher(juce::Component* source, int margin, juce::Image image)
    : Flasher(image.isValid() ? image : SnapshotOf(source, margin), margin), mSource(source)
{
}

void FlashingEffect::ComponentFlasher::show()
{
    auto* source = mSource.getComponent();
    if (source == nullptr || source->getParentComponent() == nullptr)
        return;
    // Bounds are relative to the source's parent, which is why the overlay becomes a sibling of
    // the source, not its child.
    setBounds(Grown(source->getBounds(), mMargin));
    source->getParentComponent()->addAndMakeVisible(*this);
    toFront(false);
}

const void* FlashingEffect::ComponentFlasher::getSource() const { return mSource.getComponent(); }

FlashingEffect::ImageFlasher::ImageFlasher(juce::Image image, int margin, juce::Component* parent,
                                           juce::Rectangle<int> area)
    : Flasher(std::move(image), margin), mParent(parent), mArea(area)
{
}

void FlashingEffect::ImageFlasher::show()
{
    auto* parent = mParent.getComponent();
    if (parent == nullptr)
        return;
    setBounds(Grown(mArea, mMargin));
    parent->addAndMakeVisible(*this);
    toFront(false);
}

const void* FlashingEffect::ImageFlasher::getSource() const { return mImage.getPixelData(); }

//==============================================================================
void FlashingEffect::Animator::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Start zeroes mLastTick, so the first tick reports 0 ms and only sets the reference time.
    const auto elapsed = mLastTick == 0 ? 0u : now - mLastTick;
    mLastTick = now;
    if (mOwner != nullptr)
        mOwner->Animate(elapsed);
}

//==============================================================================
FlashingEffect::FlashingEffect() : mAnimator(*this) {}

FlashingEffect::~FlashingEffect()
{
    mAnimator.Stop();
    mFlashers.clear(true);
}

void FlashingEffect::AddComponent(juce::Component* component, int margin, juce::Image image)
{
    if (component == nullptr)
        return;
    // A control already waiting or flashing keeps its first entry; the new margin and image are
    // dropped.
    for (auto* f : mFlashers)
        if (f->getSource() == component)
            return;
    mFlashers.add(new ComponentFlasher(component, margin, std::move(image)));
}

void FlashingEffect::AddImage(juce::Image image, juce::Component* parent, juce::Rectangle<int> const& area, int margin)
{
    // Adds the border that the glow needs: a 32x32 image with margin 5 becomes 42x42, the size
    // show() gives a 32x32 area.
    juce::Image framed(juce::Image::ARGB, juce::jmax(1, image.getWidth() + 2 * margin),
                       juce::jmax(1, image.getHeight() + 2 * margin), true);
    if (image.isValid())
    {
        juce::Graphics g(framed);
        g.drawImageAt(image, margin, margin);
    }
    mFlashers.add(new ImageFlasher(framed, margin, parent, area));
}

void FlashingEffect::Start()
{
    // With no flashers the count stays 0, so the first tick just stops the timer.
    mFadesLeft = 0;
    for (auto* f : mFlashers)
    {
        f->show();
        mFadesLeft = 2;
    }
    mAnimator.Start(kTickMs);
}

void FlashingEffect::Animate(unsigned int elapsedMs)
{
    if (mFadesLeft <= 0)
    {
        for (int i = mFlashers.size(); --i >= 0;)
            mFlashers.remove(i, true);
        mFlashers.clear(true);
        mAnimator.Stop();
        return;
    }
    if (mFlashers.isEmpty())
    {
        --mFadesLeft;
        return;
    }

    // A fade lasts about mFadeTimeMs: a 40 ms tick takes off 0.08 of 500 ms, so alpha passes below
    // zero on the 13th such step.
    const float step = static_cast<float>(elapsedMs) / static_cast<float>(mFadeTimeMs);
    float a = 0.0f;
    for (auto* f : mFlashers)
    {
        a = f->getAlpha() - step;
        if (a >= 0.0f)
        {
            f->setAlpha(a);
        }
        else if (mFadesLeft >= 2)
        {
            // The first fade has run out, so full alpha begins the second. In the last fade the
            // alpha is left as it is until the next tick deletes the flasher.
            f->setAlpha(1.0f);
            f->setVisible(true);
        }
    }
    // Here a holds the value of the last flasher in the list, which alone decides when a fade is
    // counted off.
    if (a <= 0.0f)
        --mFadesLeft;
}

// The component keeps only a pointer to effect, so the caller must keep effect alive while it is
// attached.
void FlashingEffect::ApplyComponentGlowEffect(juce::Component* component, juce::DropShadowEffect& effect)
{
    effect.setShadowProperties(juce::DropShadow(gcFlashColor, 5, {0, 0}));
    if (component != nullptr)
        component->setComponentEffect(&effect);
}
} // namespace QuellanMasteringDesktop
