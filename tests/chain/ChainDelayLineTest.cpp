#include <chain/ChainDelayLine.h>

#include <support/SignalTools.h>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace Chain = Orv::Dax::FX::Quellan::Chain;

// The block copy against a plain queue of the same delay, over ring sizes and
// delays that make its runs wrap the read or the write index, end on the
// delay, or pass straight through.
TEST(ChainDelayLine, BlocksDelayLikeAQueue)
{
    struct Case
    {
        int size, delay;
    };
    for (const Case c : {Case{417, 0}, Case{417, 1}, Case{417, 3}, Case{417, 63}, Case{417, 64}, Case{417, 65},
                         Case{417, 340}, Case{417, 416}, Case{10, 9}, Case{10, 8}, Case{1, 0}})
    {
        SCOPED_TRACE(testing::Message() << "ring " << c.size << ", delay " << c.delay);
        Chain::DelayLine line;
        line.Allocate(c.size);
        line.SetDelay(c.delay);
        line.Restart();
        std::deque<float> queue(std::size_t(c.delay), 0.0f);
        std::uint32_t seed = 7u;
        for (std::size_t n : QuellanTest::RandomBlockSizes(6000, 600, 11u))
        {
            std::vector<float> x = QuellanTest::Noise(n, seed++);
            std::vector<float> want(n);
            for (std::size_t i = 0; i < n; ++i)
            {
                queue.push_back(x[i]);
                want[i] = queue.front();
                queue.pop_front();
            }
            line.Process(x.data(), int(n));
            ASSERT_BUFFERS_NEAR(x, want, 0.0);
        }
    }
}
