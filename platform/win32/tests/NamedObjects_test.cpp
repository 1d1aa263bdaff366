#include "win32/NamedObjects.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "Child.h"
#include "testsupport/DiskFull.h"
#include "testsupport/Wait.h"
#include "win32/Error.h"
#include "win32/Folders.h"
#include "win32/Sync.h"
#include "win32/Time.h"

namespace {

const wchar_t kMutex[] = L"__cvtb_instance_mutex_@velnor";

}  // namespace

TEST(NamedMutex, SecondCreatorSeesAlreadyExistsAcrossProcesses) {
  Child holder({"mutex-hold", "__cvtb_instance_mutex_@velnor"});
  ASSERT_EQ(holder.Line(), "held 0");

  SetLastError(0);
  HANDLE m = CreateMutexW(nullptr, TRUE, kMutex);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT);  // not taken: the holder owns it
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, kMutex);
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);

  // The holder dies without releasing: the next owner is told it was abandoned.
  holder.Kill();
  EXPECT_EQ(WaitForSingleObject(m, testsupport::kEventLimitMs), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // released cleanly this time
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);

  // Nobody has the name open any more.
  SetLastError(0);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kMutex), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  Child probe({"mutex-open", "__cvtb_instance_mutex_@velnor"});
  EXPECT_EQ(probe.Line(), "closed");
}

TEST(NamedMutex, OpenSucceedsExactlyWhileSomeProcessHoldsTheName) {
  {
    Child probe({"mutex-open", "m1"});
    EXPECT_EQ(probe.Line(), "closed");
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  HANDLE m = CreateMutexW(nullptr, TRUE, L"m1");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  {
    Child probe({"mutex-open", "m1"});
    EXPECT_EQ(probe.Line(), "open");
  }
  // In this process too a second create finds the name, and the owner may take it again.
  HANDLE again = CreateMutexW(nullptr, TRUE, L"m1");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  DWORD other = 0;
  std::thread([&] { other = WaitForSingleObject(m, 10); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  CloseHandle(again);
  CloseHandle(m);
  Child probe({"mutex-open", "m1"});
  EXPECT_EQ(probe.Line(), "closed");
}

TEST(NamedMutex, NamesNeverLeaveTheRuntimeFolder) {
  const std::string folder = win32::RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  HANDLE m = CreateMutexW(nullptr, FALSE, L"../../escape/x");
  ASSERT_NE(m, nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().parent_path().string(), folder);
    ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path().parent_path() /
                                       "escape"));
  CloseHandle(m);
}

// Abandonment is told by the "held" mark in the lock file; a mutex whose mark cannot be
// written is refused rather than handed out unable to tell its owner's death.
TEST(NamedMutex, AMarkThatCannotBeWrittenFailsTheCreate) {
  {
    testsupport::DiskFull full;
    SetLastError(0);
    EXPECT_EQ(CreateMutexW(nullptr, TRUE, L"unmarked"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  }
  HANDLE m = CreateMutexW(nullptr, TRUE, L"unmarked");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // the failed create left nothing behind
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(NamedEvent, SignalsBetweenProcesses) {
  {  // opening fails while nobody has created it
    Child waiter({"event-wait", "frame-ready", "100"});
    EXPECT_EQ(waiter.Line(), "noevent");
  }
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, L"frame-ready");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  Child waiter({"event-wait", "frame-ready", "5000"});
  ASSERT_EQ(waiter.Line(), "opened");
  SetEvent(e);
  EXPECT_EQ(waiter.Line(), "0");
  // Auto-reset: the other process took the signal.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

  // And back: the other process sets, this one wakes from a mixed wait.
  HANDLE local = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Child setter({"event-set", "frame-ready"});
  const HANDLE both[] = {local, e};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, testsupport::kEventLimitMs), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(setter.Line(), "set");
  CloseHandle(local);
  CloseHandle(e);
}

TEST(NamedEvent, ManualResetStaysSetForEveryWaiter) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, L"manual");
  HANDLE same = CreateEventW(nullptr, FALSE, FALSE, L"manual");  // existing: its mode stays
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  Child a({"event-wait", "manual", "1000"});
  Child b({"event-wait", "manual", "1000"});
  EXPECT_EQ(a.Line(), "opened");
  EXPECT_EQ(a.Line(), "0");
  EXPECT_EQ(b.Line(), "opened");
  EXPECT_EQ(b.Line(), "0");
  EXPECT_EQ(WaitForSingleObject(same, 0), WAIT_OBJECT_0);
  ResetEvent(same);
  EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
  CloseHandle(same);
  CloseHandle(e);
}

TEST(FileMapping, SharedBetweenProcessesAndGoneWithTheLastHandle) {
  const DWORD size = 921612;
  {
    Child reader({"map-read", "frames", "0"});
    EXPECT_EQ(reader.Line(), "nomap");
  }
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, L"frames");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[size - 1], 0);  // a new block starts zeroed
  p[size - 1] = 77;
  {
    Child reader({"map-read", "frames", std::to_string(size - 1)});
    EXPECT_EQ(reader.Line(), "77");
    EXPECT_EQ(reader.Line(), "readonly");  // opened for reading: no write view
  }
  {
    Child writer({"map-write", "frames", "5", "200"});
    EXPECT_EQ(writer.Line(), "written");
  }
  EXPECT_EQ(p[5], 200);

  HANDLE second =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, L"frames");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* q = static_cast<unsigned char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
  EXPECT_EQ(q[5], 200);  // the existing block, at its own size
  EXPECT_EQ(q[size - 1], 77);
  EXPECT_TRUE(UnmapViewOfFile(q));
  EXPECT_TRUE(UnmapViewOfFile(p));
  EXPECT_FALSE(UnmapViewOfFile(p));
  CloseHandle(second);
  CloseHandle(m);
  Child reader({"map-read", "frames", "0"});
  EXPECT_EQ(reader.Line(), "nomap");
}

TEST(FileMapping, RejectsBadRequests) {
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, L"z"), nullptr);
  HANDLE ro = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_READ, 0, 100, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  EXPECT_EQ(MapViewOfFile(ro, FILE_MAP_READ, 0, 0, 8192), nullptr);
  CloseHandle(ro);
}
