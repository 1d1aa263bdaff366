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

// What LeakSanitizer leaves out in sanitizer builds of the tests: fontconfig's caches, which
// live as long as the process, and the objects two tests leave behind on purpose.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         // A writer stuck in a source is abandoned, never killed: its object stays.
         "leak:Compositor_AWriterStuckInASourceIsLeftBehindAfterTheBound_Test\n"
         // Registered for good, as the program's own registered popups are.
         "leak:mainframe/shell/tests/WndPopupBase_test.cpp\n";
}

// ThreadSanitizer cannot see the synchronisation inside libraries not built with it: fontconfig
// and the test peers' HTTP server.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libcpp-httplib.so\n";
}
