// The whole chain as the export runs it, with every fast kernel at once,
// against the reference path. The compressors and limiters turn any change of
// rounding into a small wander of their gains, so the bound is what a
// one-ulp jitter of the input already does to the reference path's master.

#include "ChainTestSupport.h"

#include <FactoryStyles.h>
#include <support/CpuLevels.h>
#include <support/SignalTools.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace ChainTest;

struct Master
{
    std::vector<float> left, right;
};

// Programme-like material: a bass line and a tone over noise, quiet, then
// 12 dB louder, so that every dynamics stage acts and releases.
Master Programme(float rate)
{
    const std::size_t half = std::size_t(rate * 0.75f) / 1024 * 1024;
    Master m;
    for (int part = 0; part < 2; ++part)
    {
        const float level = part == 0 ? 0.12f : 0.5f;
        std::vector<float> bass = QuellanTest::Sine(half, 55.0, rate, level);
        std::vector<float> tone = QuellanTest::Sine(half, 3100.0, rate, 0.3 * level);
        std::vector<float> hissL = QuellanTest::Noise(half, 31u + part, 0.4f * level);
        std::vector<float> hissR = QuellanTest::Noise(half, 41u + part, 0.4f * level);
        for (std::size_t i = 0; i < half; ++i)
        {
            m.left.push_back(bass[i] + tone[i] + hissL[i]);
            m.right.push_back(bass[i] - tone[i] + hissR[i]);
        }
    }
    return m;
}

Master Render(const char* styleName, float rate, bool hd, const Master& in, bool fast)
{
    const FactoryStyles::Style* style = nullptr;
    for (const FactoryStyles::Style& s : FactoryStyles::kStyles)
        if (std::strcmp(s.name, styleName) == 0)
            style = &s;
    EXPECT_NE(style, nullptr) << styleName;
    const QuellanTest::Cpu::ForceFastKernels kernels(fast);
    // Calls of 1024 frames, as the export makes: the long-call forms engage.
    auto chain = MakeChain(rate, hd, 1024);
    if (style != nullptr)
        Chain::ApplyStyle(*chain, style->settings);
    chain->Reset();
    Master out = in;
    ChainTest::Render(*chain, out.left, out.right, 1024);
    return out;
}

double RmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    return std::sqrt(sum / double(a.size()));
}

TEST(ChainFastKernels, MoveTheMasterNoMoreThanAnUlpOfInputJitterDoes)
{
    struct Case
    {
        const char* style;
        float rate;
        bool hd;
    };
    const Case cases[] = {{"Pop Rock", 44100.0f, true},
                          {"Pop Rock", 44100.0f, false},
                          {"Pop Rock", 48000.0f, true},
                          {"EDM (More Glue)", 44100.0f, true},
                          {"Classical", 96000.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.style << ", " << c.rate << " Hz, HD " << c.hd);
        const Master in = Programme(c.rate);
        Master jittered = in;
        std::uint32_t bits = 0x9e3779b9u;
        for (std::vector<float>* channel : {&jittered.left, &jittered.right})
            QuellanTest::JitterByOneUlp(*channel, bits);
        const Master reference = Render(c.style, c.rate, c.hd, in, false);
        const Master jitter = Render(c.style, c.rate, c.hd, jittered, false);
        const Master fast = Render(c.style, c.rate, c.hd, in, true);
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE(ch == 0 ? "left" : "right");
            const std::vector<float>& ref = ch == 0 ? reference.left : reference.right;
            const std::vector<float>& jit = ch == 0 ? jitter.left : jitter.right;
            const std::vector<float>& out = ch == 0 ? fast.left : fast.right;
            ASSERT_TRUE(QuellanTest::AllFinite(out));
            const double level = QuellanTest::Rms(ref.data(), ref.size());
            ASSERT_GT(level, 0.05);
            const double wander = RmsDifference(jit, ref);
            const double moved = RmsDifference(out, ref);
            EXPECT_GT(wander, 0.0) << "the jitter moved nothing: no bound";
            EXPECT_LE(moved, 3.0 * wander) << "wander " << QuellanTest::ToDb(wander / level) << " dB, fast kernels "
                                          << QuellanTest::ToDb(moved / level) << " dB";
            EXPECT_LE(QuellanTest::MaxAbsDiff(out, ref), 3.0 * QuellanTest::MaxAbsDiff(jit, ref));
        }
    }
}
} // namespace
