#pragma once
// A headless GL context of the library made current for the test, with helpers that run a
// small frame through a filter (receiver -> filter -> final filter) without pixel buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Context.h"
#include "Filter.h"

namespace e::testing_gl {

// Collects the debugger output while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Width x height BGRA pixels through `filter` (which must be initialised).
  std::vector<std::uint8_t> RunThrough(GPUImageFilter* filter, std::vector<std::uint8_t> pixels,
                                       int width, int height);

  GPUImageContext* context_ = nullptr;
};

}  // namespace e::testing_gl
