#include <toolkit/core/ProcessAdapter.h>

#include <support/AllocationCounter.h>
#include <support/SignalTools.h>

#include <gtest/gtest.h>
#include <vector>

using Orv::Dax::TK::ProcessAdapter;
namespace Mode = Orv::Dax::TK::FloatingPointMode;

namespace
{
// A host that feeds the adapter blocks of the given sizes and runs a
// wrapped processor that must be handed whole multiples of B: it copies
// left to right (x2 on the right) and records every ready count.
struct Host
{
    Host(int blockSize, int maxHostBlock)
    {
        adapter.Initialize(blockSize);
        adapter.SetMaxBufferSize(maxHostBlock);
        adapter.Reset();
    }

    // Processes [pos, pos + n) of the signal in place, as the engine does.
    int Block(std::vector<float>& left, std::vector<float>& right, std::size_t pos, int n)
    {
        // The same pointers serve as input and output, so ProcessPre has to take in the samples
        // before ProcessPost overwrites them. The cast is needed because float** does not convert
        // implicitly to float const**.
        float* channels[2] = {left.data() + pos, right.data() + pos};
        const int ready = adapter.ProcessPre(const_cast<float const**>(channels), n);
        readies.push_back(ready);
        if (ready > 0)
        {
            float const** in = adapter.GetWrapperInputBuffers();
            float** out = adapter.GetWrapperOutputBuffers();
            for (int i = 0; i < ready; ++i)
            {
                out[0][i] = in[0][i];
                // Doubling the right channel makes swapped or shared channels show up in the
                // results.
                out[1][i] = 2.0f * in[1][i];
            }
        }
        // Runs even when nothing is ready, because the host still needs n output samples and they
        // then come from the held output.
        adapter.ProcessPost(channels, n, ready);
        return ready;
    }

    ProcessAdapter adapter;
    std::vector<int> readies;
};

// The first call makes the wrapper process {0, 0, 0, 0.5} and returns its first zero. The other
// three outputs are held and served one per call, so 0.5 comes out on the fourth call while three
// new inputs wait for the next block.
TEST(ProcessAdapter, FirstSingleSamplesOfABlockOfFour)
{
    Host host(4, 16);
    std::vector<float> l{0.5f, 0.25f, 0.125f, 1.0f}, r(4, 1.0f);
    EXPECT_EQ(host.Block(l, r, 0, 1), 4); // three zeros and the sample
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(host.Block(l, r, 1, 1), 0); // served from the held output
    EXPECT_EQ(l[1], 0.0f);
    EXPECT_EQ(host.Block(l, r, 2, 1), 0);
    EXPECT_EQ(host.Block(l, r, 3, 1), 0); // the input hold fills again
    EXPECT_EQ(l, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f}));
}

TEST(ProcessAdapter, RandomHostBlocksGiveTheInputDelayedByBlockMinusOne)
{
    struct Case
    {
        int blockSize, maxHostBlock;
    };
    // These pairs cover host blocks larger and smaller than B, sizes that do not divide evenly,
    // and B = 1, where the delay is zero.
    for (const Case c : {Case{4, 5}, Case{4, 512}, Case{1, 64}, Case{2, 33}, Case{7, 100}, Case{16, 3}})
    {
        SCOPED_TRACE(testing::Message() << "B " << c.blockSize << ", host max " << c.maxHostBlock);
        const std::size_t total = 6000;
        const auto inL = QuellanTest::Noise(total, 1u);
        const auto inR = QuellanTest::Noise(total, 2u);
        auto l = inL, r = inR;
        Host host(c.blockSize, c.maxHostBlock);
        // The wrapper's limit is the host's maximum rounded up to a multiple of B: 5 at B = 4
        // gives 8, and 3 at B = 16 gives 16.
        const int wrapperMax = host.adapter.GetMaxBufferSizeForWrapperProcess();
        EXPECT_EQ(wrapperMax % c.blockSize, 0);
        EXPECT_GE(wrapperMax, c.maxHostBlock);
        EXPECT_LT(wrapperMax, c.maxHostBlock + c.blockSize);

        std::size_t pos = 0;
        for (std::size_t n : QuellanTest::RandomBlockSizes(total, std::size_t(c.maxHostBlock), 77u))
        {
            const int ready = host.Block(l, r, pos, int(n));
            ASSERT_EQ(ready % c.blockSize, 0);
            ASSERT_LE(ready, wrapperMax);
            // With B = 1 no sample has to wait, so each host block goes through whole.
            if (c.blockSize == 1)
            {
                ASSERT_EQ(ready, int(n));
            }
            pos += n;
        }
        ASSERT_EQ(pos, total);

        const std::size_t delay = std::size_t(c.blockSize - 1);
        for (std::size_t i = 0; i < total; ++i)
        {
            const float wantL = i < delay ? 0.0f : inL[i - delay];
            const float wantR = i < delay ? 0.0f : 2.0f * inR[i - delay];
            ASSERT_EQ(l[i], wantL) << "sample " << i;
            ASSERT_EQ(r[i], wantR) << "sample " << i;
        }
    }
}

TEST(ProcessAdapter, EmptyBlockChangesNothing)
{
    Host host(4, 8);
    std::vector<float> l{1, 2, 3, 4, 5, 6, 7, 8}, r(8, 0.0f);
    // Two samples leave both the input and output holds partly filled, so the empty call falls in
    // the middle of a block.
    host.Block(l, r, 0, 2);
    std::vector<float> untouchedL{9.0f}, untouchedR{9.0f};
    EXPECT_EQ(host.Block(untouchedL, untouchedR, 0, 0), 0);
    EXPECT_EQ(untouchedL[0], 9.0f);
    // The stream continues as if the empty block never happened.
    host.Block(l, r, 2, 6);
    EXPECT_EQ(std::vector<float>(l.begin(), l.end()), (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5}));
}

TEST(ProcessAdapter, ResetRestartsTheDelayWithSilence)
{
    Host host(4, 64);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    // Ten samples after the three initial zeros make 12 ready, leaving one input and two outputs
    // held. Those are ones, so without the reset clearing them they would show up where zeros are
    // expected.
    host.Block(l, r, 0, 10);
    host.adapter.Reset();
    std::vector<float> l2(6, 1.0f), r2(6, 1.0f);
    host.Block(l2, r2, 0, 6);
    EXPECT_EQ(l2, (std::vector<float>{0, 0, 0, 1, 1, 1}));
}

TEST(ProcessAdapter, ProcessingAllocatesNothing)
{
    Host host(4, 256);
    std::vector<float> l = QuellanTest::Noise(1000, 3u), r = l;
    // Host records every ready count in this vector; reserving up front keeps its growth out of
    // the allocation count.
    host.readies.reserve(64);
    std::size_t pos = 0;
    for (int n : {1, 255, 256, 3, 0, 100})
    {
        EXPECT_NO_ALLOCATION(host.Block(l, r, pos, n));
        pos += std::size_t(n);
    }
    EXPECT_NO_ALLOCATION(host.adapter.Reset());
}

#if defined(QUELLAN_FP_MODE_MXCSR)
TEST(ProcessAdapter, FlushesSubnormalsInsideAndRestoresTheModeOnEveryPath)
{
    // Start from a mode the adapter must not disturb: rounding toward zero,
    // subnormals on. Blocks of 1, 1, 1, 5 at B = 4 take the paths "nothing
    // ready", "hold covers the request" and "wrapper output used".
    const Mode::ControlWord original = Mode::Read();
    const Mode::ControlWord before = (original & ~(Mode::kFlushToZero | Mode::kDenormalsAreZero)) | 0x6000;
    Host host(4, 8);
    std::vector<float> l(8, 0.0f), r(8, 0.0f);
    std::size_t pos = 0;
    // These sizes give ready counts of 4, 0, 0 and 4. The last call joins two waiting inputs to
    // five new ones, and serves one held output plus the four just made.
    for (int n : {1, 1, 1, 5})
    {
        Mode::Write(before);
        float* channels[2] = {l.data() + pos, r.data() + pos};
        const int ready = host.adapter.ProcessPre(const_cast<float const**>(channels), n);
        const Mode::ControlWord inside = Mode::Read();
        EXPECT_EQ(inside & (Mode::kFlushToZero | Mode::kDenormalsAreZero),
                  Mode::kFlushToZero | Mode::kDenormalsAreZero);
        // volatile keeps the product from being folded at compile time, so it is computed under
        // the mode ProcessPre set. 1e-39 lies below the smallest normal float, about 1.18e-38.
        volatile float subnormal = 1e-39f;
        EXPECT_EQ(subnormal * 1.0f, 0.0f);
        host.adapter.ProcessPost(channels, n, ready);
        EXPECT_EQ(Mode::Read(), before) << "after a block of " << n;
        pos += std::size_t(n);
    }
    // Puts back the mode the test started with, so the altered rounding does not leak into later
    // tests on this thread.
    Mode::Write(original);
}
#endif
} // namespace
