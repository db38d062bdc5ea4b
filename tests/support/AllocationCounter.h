#pragma once

#include <cstddef>

// Counts global operator new calls made by the current thread while a
// scope is armed. Link quellan_alloc_counter to get the counting operators.
namespace QuellanTest
{
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    std::size_t Count() const;

private:
    std::size_t start;
};
} // namespace QuellanTest

// EXPECT_NO_ALLOCATION(statement): fails when statement allocates.
#define EXPECT_NO_ALLOCATION(statement)                                                  \
    do                                                                                   \
    {                                                                                    \
        ::QuellanTest::AllocationScope quellanAllocScope_;                               \
        statement;                                                                       \
        EXPECT_EQ(quellanAllocScope_.Count(), 0u) << "allocation in: " #statement;       \
    } while (0)
