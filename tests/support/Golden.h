#pragma once

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// Small golden captures of analogue models, kept as text in the test. With
// QUELLAN_GOLDEN=1 in the environment the capture is printed for review
// instead of compared, so a deliberate change shows up as a diff.
namespace QuellanTest
{
inline void ExpectGolden(const char* name, const std::vector<float>& capture, const std::vector<float>& golden,
                         double tolerance)
{
    const char* mode = std::getenv("QUELLAN_GOLDEN");
    if (mode != nullptr && mode[0] == '1')
    {
        std::printf("// golden capture %s\n{", name);
        for (std::size_t i = 0; i < capture.size(); ++i)
            std::printf("%s%.9gf", i % 6 == 0 ? "\n    " : " ", double(capture[i]));
        std::printf("\n}\n");
        return;
    }
    ASSERT_EQ(capture.size(), golden.size()) << name;
    for (std::size_t i = 0; i < capture.size(); ++i)
        EXPECT_NEAR(capture[i], golden[i], tolerance) << name << ", value " << i;
}
} // namespace QuellanTest
