/*
 * Runs every test inside the sandbox, which is made before the first test, then deletes it unless
 * CVTB_KEEP_SANDBOX is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/Sandbox.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const auto root = testsupport::SandboxRoot();
  const int rc = RUN_ALL_TESTS();
  if (std::getenv("CVTB_KEEP_SANDBOX") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return rc;
}
