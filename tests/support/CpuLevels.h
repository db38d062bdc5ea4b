#pragma once

// The instruction-set levels a twin test runs the library at.

#include <toolkit/core/CpuFeatures.h>

#include <vector>

namespace QuellanTest
{
namespace Cpu = Orv::Dax::TK::Cpu;

// Every level this processor runs, the baseline first.
inline std::vector<Cpu::Level> RunnableLevels()
{
    std::vector<Cpu::Level> levels;
    for (int l = 0; l <= static_cast<int>(Cpu::Detected()); ++l)
        levels.push_back(static_cast<Cpu::Level>(l));
    return levels;
}
} // namespace QuellanTest
