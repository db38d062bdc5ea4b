#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace QuellanRender
{
// The export dialog's choices.
struct Options
{
    juce::String style = "Pop Rock";
    bool highQuality = false;
    bool dither = false;      // at 16 bits only
    bool interSample = false; // the limiter's inter-sample detection
    int bits = 32;            // 16, 24 or 32 (float)
    int rate = 0;             // 44100, 48000, 88200 or 96000; 0: from the input
    juce::String extension = ".wav";
};

class Session;

// Imports the input as the one song of a temporary project with the named
// factory style and exports it to the output. Needs the message loop of the
// calling (message) thread, which it runs while it waits. progress gets
// 0 to 1 now and then.
juce::Result Render(const juce::File& input, const juce::File& output, const Options& options,
                    const std::function<void(double)>& progress = {});

// The two steps apart, for a benchmark that times the export alone.
class Session
{
public:
    Session();
    ~Session();
    // The user's Add song: the input copied into the temporary project, with
    // the import's own checks (what it refuses, the render refuses).
    juce::Result Import(const juce::File& input, const juce::String& style);
    // The user's Export of the current song.
    juce::Result Export(const juce::File& output, const Options& options,
                        const std::function<void(double)>& progress = {});

private:
    struct Members;
    std::unique_ptr<Members> m;
};

// The output rate for an input rate when none is chosen: the input's own when
// a file may have it, else the first allowed one above it (96 kHz at most).
int DefaultRate(double inputRate);

juce::StringArray StyleNames();
} // namespace QuellanRender
