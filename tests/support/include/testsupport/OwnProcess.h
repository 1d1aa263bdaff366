#pragma once
// A test that is right only as the first of its process (a library's one-time set-up, a flag the
// program keeps for the whole process) runs again alone in a new process of its program when the
// program runs whole. Begin such a test with
//   if (testsupport::RanInOwnProcess()) return;
// In the new process it answers false and the test goes on; in the first it answers true after
// that run, whose failures fail the test here with its output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"

extern char** environ;

namespace testsupport {

inline bool RanInOwnProcess() {
  constexpr const char* kMark = "CVTB_OWN_PROCESS_TEST";
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  if (const char* mark = std::getenv(kMark); mark != nullptr && name == mark) return false;
  // Run alone (as ctest runs each test), it is the first of its process already.
  if (testing::UnitTest::GetInstance()->test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1)
    return false;

  const std::filesystem::path out = MakeTempDir("own-process") / "output.txt";
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + name;
  char* argv[] = {exe.data(), filter.data(), nullptr};
  std::vector<std::string> marked;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, kMark, std::strlen(kMark)) != 0) marked.emplace_back(*e);
  marked.push_back(std::string(kMark) + "=" + name);
  std::vector<char*> env;
  for (std::string& e : marked) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << exe << " for " << name;
    return true;
  }
  // The whole test runs there; a busy machine may take long, never this long.
  int status = 0;
  const bool ended =
      WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 4 * kEventLimitMs, 10);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << name << " in a process of its own:\n"
      << ReadFile(out);
  return true;
}

}  // namespace testsupport
