// Renders an audio file through the application's export: the file becomes
// the one song of a temporary project with a factory style, and the master
// is written with the export dialog's choices.
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <toolkit/core/CpuFeatures.h>

#include <cstdio>

namespace
{
// The defaults named here repeat those of Options and have to be changed along with them.
const char* const scUsage =
    "usage: quellan_render [options] <input> <output>\n"
    "       quellan_render --list-styles\n"
    "\n"
    "The input (WAV, AIFF, FLAC, Ogg Vorbis, MP3) is mastered as the export of the\n"
    "application does it and written to the output.\n"
    "\n"
    "  --style NAME       factory style (default \"Pop Rock\"; see --list-styles)\n"
    "  --hd               HD engine: 2x oversampling below 88.2 kHz\n"
    "  --bits N           16, 24 or 32 (32: floating point; default 32)\n"
    "  --rate HZ          44100, 48000, 88200 or 96000 (default: from the input)\n"
    "  --aiff             AIFF instead of WAV (16 or 24 bits)\n"
    "  --dither           dither (16 bits only)\n"
    "  --inter-sample     the limiter's inter-sample detection (distribution-safe)\n"
    "  --quiet            no progress line\n"
    "  --help             this text\n";

// Gives the exit code for a bad command line, 2, so that main can return the call directly.
int Usage(const char* problem)
{
    std::fprintf(stderr, "quellan_render: %s\n\n%s", problem, scUsage);
    return 2;
}
} // namespace

// Exits with 0 after a render, the help or the style list, with 1 when the render fails and with 2
// when the arguments are wrong. The arguments are checked in full before JUCE starts and a project
// is made.
int main(int argc, char** argv)
{
    // As the application exports (toolkit/core/CpuFeatures.h).
    Orv::Dax::TK::Cpu::SetFastKernels(true);
    QuellanRender::Options options;
    bool quiet = false;
    juce::StringArray files;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        // Takes the argument after the option and moves i past it, so the loop does not read it
        // again as a file name. With nothing left it gives an empty string: a final --bits then
        // reads as 0 and is refused below.
        auto value = [&]() -> juce::String { return i + 1 < argc ? juce::String::fromUTF8(argv[++i]) : juce::String(); };
        if (arg == "--help" || arg == "-h")
        {
            // Help that was asked for goes to stdout, unlike the usage text after an error. It
            // takes effect as soon as it is met, whatever follows it.
            std::fputs(scUsage, stdout);
            return 0;
        }
        if (arg == "--list-styles")
        {
            // The list needs its own initialiser, as the one for rendering is reached only after
            // the file names have been checked.
            const juce::ScopedJuceInitialiser_GUI juce;
            for (const auto& name : QuellanRender::StyleNames())
                std::printf("%s\n", name.toRawUTF8());
            return 0;
        }
        if (arg == "--style")
            options.style = value();
        else if (arg == "--hd")
            options.highQuality = true;
        else if (arg == "--bits")
            options.bits = value().getIntValue();
        else if (arg == "--rate")
            options.rate = value().getIntValue();
        else if (arg == "--aiff")
            options.extension = ".aiff";
        else if (arg == "--dither")
            options.dither = true;
        else if (arg == "--inter-sample")
            options.interSample = true;
        else if (arg == "--quiet")
            quiet = true;
        else if (arg.startsWith("-"))
            return Usage(("unknown option " + arg).toRawUTF8());
        else
            files.add(arg);
    }
    if (files.size() != 2)
        return Usage("an input and an output file are needed");
    if (options.bits != 16 && options.bits != 24 && options.bits != 32)
        return Usage("--bits takes 16, 24 or 32");
    // 0 is let through because it stands for the rate taken from the input.
    if (options.rate != 0 && options.rate != 44100 && options.rate != 48000 && options.rate != 88200
        && options.rate != 96000)
        return Usage("--rate takes 44100, 48000, 88200 or 96000");

    // Has to outlive the call to Render, which runs this thread's message loop while it waits.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    // A relative name is resolved against the working directory; getChildFile takes an absolute
    // path as it is.
    const juce::File input = cwd.getChildFile(files[0]);
    const juce::File output = cwd.getChildFile(files[1]);
    // No percentage equals -1, so the first report is printed even at 0, and a value still at -1
    // afterwards tells that no progress line was begun.
    int shown = -1;
    const auto result = QuellanRender::Render(input, output, options, [&](double progress) {
        // Progress arrives every few milliseconds, but only a new whole percentage is printed:
        // 0.421 and 0.428 both give 42 and make one line.
        const int percent = static_cast<int>(progress * 100.0);
        if (!quiet && percent != shown)
        {
            // The carriage return overwrites the previous line, and the fixed width of the number
            // leaves no old digits behind.
            std::fprintf(stderr, "\rrendering %s: %3d%%", output.getFileName().toRawUTF8(), percent);
            shown = percent;
        }
    });
    // Ends the progress line, so that the message that follows starts on a line of its own.
    if (!quiet && shown >= 0)
        std::fputs("\n", stderr);
    if (result.failed())
    {
        std::fprintf(stderr, "quellan_render: %s: %s\n", input.getFullPathName().toRawUTF8(),
                     result.getErrorMessage().toRawUTF8());
        return 1;
    }
    // The summary goes to stdout and the progress to stderr, so the two can be redirected apart.
    if (!quiet)
        std::printf("%s: style \"%s\", %d bits, HD %s\n", output.getFullPathName().toRawUTF8(),
                    options.style.toRawUTF8(), options.bits, options.highQuality ? "on" : "off");
    return 0;
}
