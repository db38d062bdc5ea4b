/*
 * Paints two lanes with a waveform each from a JUCE thumbnail, which reports its progress so that
 * the picture fills in while the file loads. OpenFile sets the source and shows its full length;
 * later range changes need a repaint from the caller, because the painted result is kept as an
 * image.
 */
#include "Waveform.h"

namespace QuellanMasteringDesktop
{
juce::AudioThumbnailCache Waveform::sThumbnailCache{Waveform::scThumbnailCacheEntries};

namespace
{
const juce::Colour scBackground(3, 3, 3);
const juce::Colour scLaneTop(95, 60, 3);
const juce::Colour scLaneMiddle(51, 13, 10);
const juce::Colour scLaneBottom(34, 10, 10);
const juce::Colour scSeparator(64, 64, 64);
const juce::Colour scRim(85, 51, 10);
const juce::Colour scWave(251, 176, 59);
constexpr float scCorner = 4.0f;
} // namespace

Waveform::Waveform(juce::AudioFormatManager& formatManager)
    : mThumbnail(scSourceSamplesPerThumbnailSample, formatManager, sThumbnailCache)
{
    mThumbnail.addChangeListener(this);
    // Redrawing something in front, such as a moving cursor, reuses the image instead of drawing
    // the waveform again.
    setBufferedToImage(true);
}

Waveform::~Waveform() { mThumbnail.removeChangeListener(this); }

void Waveform::OpenFile(const juce::String& path)
{
    // The thumbnail takes ownership of the source. With false the cache key ignores the file's
    // modification time, so a file rewritten under the same path needs the cache cleared first.
    mThumbnail.setSource(new juce::FileInputSource(juce::File(path), false));
    mVisible.start = 0.0;
    mVisible.end = std::max(mThumbnail.getTotalLength(), 0.0);
}

// Mouse events pass through to whatever lies behind.
bool Waveform::hitTest(int, int) { return false; }

void Waveform::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &mThumbnail)
        repaint();
}

// The rim is drawn first in a box two pixels taller at both ends, so it shows as an outline around
// the wave. A mono file leaves the lower lane without a wave.
void Waveform::DrawChannel(juce::Graphics& g, int channel, juce::Rectangle<int> rim, juce::Rectangle<int> area)
{
    // Nothing to draw, or a range the thumbnail would divide by.
    if (!(mVisible.end > mVisible.start) || mThumbnail.getNumChannels() <= channel || mThumbnail.getTotalLength() <= 0.0)
        return;
    if (!rim.isEmpty())
    {
        g.setColour(scRim);
        mThumbnail.drawChannel(g, rim, mVisible.start, mVisible.end, channel, 1.0f);
    }
    if (!area.isEmpty())
    {
        g.setColour(scWave);
        mThumbnail.drawChannel(g, area, mVisible.start, mVisible.end, channel, 1.0f);
    }
}

void Waveform::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // An odd height gives the upper half the extra row: at 101 the upper lane takes rows 0 to 49,
    // the separator row 51 and the lower lane rows 52 to 100.
    const int lower = h / 2;
    const int upper = h - lower;
    const auto box = [](int bx, int by, int bw, int bh) { return juce::Rectangle<int>(bx, by, std::max(bw, 0), std::max(bh, 0)); };

    g.fillAll(scBackground);

    const auto a = box(x, y, w, upper - 1);
    juce::ColourGradient upperFill(scLaneTop, 0.0f, static_cast<float>(a.getY()), scLaneBottom, 0.0f,
                                   static_cast<float>(a.getBottom()), false);
    upperFill.addColour(0.2, scLaneMiddle);
    upperFill.addColour(0.5, scLaneMiddle);
    if (!a.isEmpty()) // a gradient between equal points has no direction
    {
        g.setGradientFill(upperFill);
        g.fillRoundedRectangle(a.toFloat(), scCorner);
    }
    DrawChannel(g, 0, box(x, y - 2, w, upper + 3), a);

    // Comes after the upper channel, whose rim box reaches into this row.
    g.setColour(scSeparator);
    g.drawHorizontalLine(y + upper, static_cast<float>(x), static_cast<float>(x + w));

    const auto c = box(x, y + lower + 2, w, h - lower - 2);
    juce::ColourGradient lowerFill(scLaneMiddle, 0.0f, static_cast<float>(c.getY()), scLaneBottom, 0.0f,
                                   static_cast<float>(c.getBottom()), false);
    lowerFill.addColour(0.5, scLaneMiddle);
    if (!c.isEmpty())
    {
        g.setGradientFill(lowerFill);
        g.fillRoundedRectangle(c.toFloat(), scCorner);
    }
    DrawChannel(g, 1, box(x, y + lower, w, c.getHeight() + 4), c);
}
} // namespace QuellanMasteringDesktop
