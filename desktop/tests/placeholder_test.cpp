/*
 * Checks only that the test binary builds and runs.
 */
#include <gtest/gtest.h>

TEST(Host, BuildsAndRuns) { EXPECT_EQ(1 + 1, 2); }
