/*
 * Checks that CSetCheckUniqueKey refuses an exact duplicate key, treats a different letter case as
 * a new key, and accepts a key again after Erase or Clear.
 */
#include "SetCheckUniqueKey.h"

#include <gtest/gtest.h>

TEST(SetCheckUniqueKeyTest, RefusesATakenKeyComparingExactlyAndForgetsErasedOnes) {
  CSetCheckUniqueKey keys;
  EXPECT_TRUE(keys.Insert(L"/v/movie.MP4"));
  EXPECT_FALSE(keys.Insert(L"/v/movie.MP4"));
  // Names differing only in case are different files here.
  EXPECT_TRUE(keys.Insert(L"/v/movie.mp4"));
  keys.Erase(L"/v/movie.MP4");
  EXPECT_FALSE(keys.Contains(L"/v/movie.MP4"));
  EXPECT_TRUE(keys.Insert(L"/v/movie.MP4"));
  keys.Clear();
  EXPECT_TRUE(keys.Insert(L"/v/movie.mp4"));
}
