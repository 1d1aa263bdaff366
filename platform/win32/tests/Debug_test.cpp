/*
 * Checks that A and W debug text reaches the sink as UTF-8, that null writes nothing, and that
 * nothing arrives once the sink is removed.
 */
#include "win32/Debug.h"

#include <gtest/gtest.h>

#include <string>

TEST(Debug, OutputReachesTheSinkAsUtf8) {
  std::string seen;
  win32::SetDebugOutputSink([&](std::string_view text) { seen += text; });
  OutputDebugStringA("cvtb open log fail\n");
  OutputDebugStringW(L"\u4E2D:1\n");
  OutputDebugStringA(nullptr);
  win32::SetDebugOutputSink(nullptr);
  OutputDebugStringA("after\n");
  EXPECT_EQ(seen, "cvtb open log fail\n\xE4\xB8\xAD:1\n");
}
