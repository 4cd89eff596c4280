// The run time's pseudo-random generator: its fixed sequence and its per-thread state.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/Random.h"

namespace {

std::vector<int> Next(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(TvRand());
  return values;
}

TEST(Random, SequenceAndSeeds) {
  std::vector<int> fresh;
  std::thread([&] { fresh = Next(5); }).join();  // a new thread starts from seed 1
  EXPECT_EQ(fresh, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
  TvSrand(12345);
  EXPECT_EQ(Next(3), (std::vector<int>{7584, 19164, 25795}));
  TvSrand(0xFFFFFFFFu);
  EXPECT_EQ(Next(3), (std::vector<int>{35, 29739, 3374}));
  TvSrand(1);
  EXPECT_EQ(Next(2), (std::vector<int>{41, 18467}));
}

TEST(Random, StateIsPerThread) {
  TvSrand(12345);
  std::vector<int> other;
  std::thread([&] {
    TvSrand(99);
    Next(10);
    other = Next(1);
  }).join();
  EXPECT_EQ(Next(1), std::vector<int>{7584});  // untouched by the other thread
  for (int v : Next(1000)) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, TV_RAND_MAX);
  }
}

}  // namespace
