#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/Sandbox.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const auto root = testsupport::SandboxRoot();
  // Test peers answer on loopback: a download they answer must not be thrown away as "network
  // gone" on a machine with no network beyond loopback. Tests of that check set their own.
  if (auto useTestNetwork =
          reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "WininetUseTestNetwork")))
    useTestNetwork();
  const int rc = RUN_ALL_TESTS();
  if (std::getenv("CVTB_KEEP_SANDBOX") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return rc;
}
