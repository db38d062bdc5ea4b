// Renders a WAV file through the mastering chain with a named factory style,
// with HD (2x oversampling below 88.2 kHz) on or off. The output has the
// input's length and rate, the chain's latency removed, as 32-bit float.
//
// quellan_render [--style NAME] [--hd] [--dither] <input.wav> <output.wav>
// quellan_render --list-styles

#include "WavFile.h"

#include <FactoryStyles.h>

#include <chain/ChainModule.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 512; // a multiple of four, as the chain requires

int Usage()
{
    std::fprintf(stderr, "usage: quellan_render [--style NAME] [--hd] [--dither] <input.wav> <output.wav>\n"
                         "       quellan_render --list-styles\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string styleName = "Pop Rock";
    bool hd = false, dither = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--list-styles")
        {
            for (const auto& s : FactoryStyles::kStyles)
                std::printf("%s\n", s.name);
            return 0;
        }
        if (arg == "--style" && i + 1 < argc)
            styleName = argv[++i];
        else if (arg == "--hd")
            hd = true;
        else if (arg == "--dither")
            dither = true;
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            files.push_back(arg);
    }
    if (files.size() != 2)
        return Usage();

    const FactoryStyles::Style* style = FactoryStyles::Find(styleName.c_str());
    if (!style)
    {
        std::fprintf(stderr, "unknown style \"%s\" (see --list-styles)\n", styleName.c_str());
        return 2;
    }

    QuellanRender::Audio in;
    std::string error;
    if (!QuellanRender::ReadWav(files[0], in, error))
    {
        std::fprintf(stderr, "%s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }

    // The processor's preparation, then the style's hand-over.
    Orv::Dax::FX::Quellan::Chain::Module chain;
    chain.Initialize();
    chain.Mono(false);
    chain.SetSampleRate(float(in.sampleRate));
    chain.SetMaxBufferSize(kBlock);
    chain.Reset();
    chain.CompensateLatency(1);
    chain.ConvZeroLatency(0);
    chain.Oversample(hd ? 1 : 0);
    chain.Dithering(dither);
    Orv::Dax::FX::Quellan::Chain::ApplyStyle(chain, style->settings);
    chain.Reset();

    const std::size_t frames = in.channels[0].size();
    const std::size_t latency = std::size_t(chain.GetLatency());
    const std::size_t total = (frames + latency + kBlock - 1) / kBlock * kBlock;
    std::vector<float> work[2];
    for (int c = 0; c < 2; ++c)
    {
        work[c].assign(total, 0.0f);
        std::copy(in.channels[c].begin(), in.channels[c].end(), work[c].begin());
    }
    for (std::size_t pos = 0; pos < total; pos += kBlock)
    {
        float* ch[2] = {work[0].data() + pos, work[1].data() + pos};
        chain.Process(ch, kBlock);
    }

    QuellanRender::Audio out;
    out.sampleRate = in.sampleRate;
    for (int c = 0; c < 2; ++c)
        out.channels[c].assign(work[c].begin() + std::ptrdiff_t(latency),
                               work[c].begin() + std::ptrdiff_t(latency + frames));
    if (!QuellanRender::WriteWav(files[1], out, error))
    {
        std::fprintf(stderr, "%s: %s\n", files[1].c_str(), error.c_str());
        return 1;
    }
    std::printf("%s: %zu frames at %.0f Hz, style \"%s\", HD %s, latency %zu samples\n", files[1].c_str(), frames,
                in.sampleRate, style->name, chain.IsOversampling() ? "on" : "off", latency);
    chain.Deinitialize();
    return 0;
}
