/*
 * Tests that PostRecord hands a heap object from any thread to a window through a posted message,
 * and that TakeRecord gives it out once and only as the type it was posted as. Every other path
 * must free the record too: a failed post, a message nobody handles, a window destroyed with
 * records still queued, and a thread that ends with its queue unserved. Each test gets a fresh
 * recorder window from the fixture. Record counts live instances, so the teardown can check that
 * nothing was leaked or freed twice.
 */
#include "win32/PostRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "WindowTestSupport.h"
#include "win32/Error.h"
#include "win32/Message.h"

using wintest::PumpUntil;
using wintest::Recorder;
using wintest::RecorderClass;

namespace {

// Message id used only for records; WM_APP + 21 serves as an ordinary message where the two must
// be told apart.
constexpr UINT kMsgRecord = WM_APP + 20;

// Counts live records, so every path can be seen to free exactly what it made.
struct Record {
  explicit Record(std::string t) : text(std::move(t)) { ++live; }
  ~Record() { --live; }
  std::string text;
  // Atomic because records are made on worker threads and freed on the window's thread.
  static inline std::atomic<int> live{0};
};

class PostRecordTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    hwnd_ = CreateWindowExW(0, RecorderClass(), L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // Reset after the window exists, so a count left behind by a failed earlier test does not fail
    // this one as well.
    Record::live = 0;
  }
  void TearDown() override {
    // Cleared before the window is destroyed: the hook captures locals of a test body that has
    // already returned, and destruction still dispatches messages.
    Recorder::Instance().hook = nullptr;
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    // Every test must end with each record it made freed exactly once.
    EXPECT_EQ(Record::live, 0);
  }
  HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(PostRecordTest, TheReceiverTakesSoleOwnershipOnce) {
  std::string got;
  bool second = true;
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
    if (msg != kMsgRecord) return false;
    auto record = win32::TakeRecord<Record>(lp);
    got = record ? record->text : "";
    // A second take on the same lParam must yield null, so ownership moves to the first taker
    // only.
    second = win32::TakeRecord<Record>(lp) != nullptr;
    return true;
  };
  // Posting from another thread checks that the record crosses threads to the window's queue.
  std::thread worker([this] {
    EXPECT_TRUE(win32::PostRecord(hwnd_, kMsgRecord, 0, std::make_unique<Record>("a")));
  });
  worker.join();
  EXPECT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "a");
  EXPECT_FALSE(second);
}

TEST_F(PostRecordTest, ARecordOfAnotherTypeIsNotHandedOut) {
  bool wrong = true;
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
    if (msg != kMsgRecord) return false;
    // Asking for the wrong type must give null; the Record itself is still freed after the
    // dispatch, which the wait below observes.
    wrong = win32::TakeRecord<std::string>(lp) != nullptr;
    return true;
  };
  ASSERT_TRUE(win32::PostRecord(hwnd_, kMsgRecord, 0, std::make_unique<Record>("typed")));
  EXPECT_TRUE(PumpUntil([&] { return Record::live == 0; }));  // freed after the dispatch
  EXPECT_FALSE(wrong);
}

TEST_F(PostRecordTest, AFailedPostFreesTheRecordOnThePostersSide) {
  SetLastError(0);
  // A handle value that names no window; the post fails, and the record is freed before PostRecord
  // returns.
  EXPECT_FALSE(win32::PostRecord(reinterpret_cast<HWND>(0x7FFF0), kMsgRecord, 0,
                                 std::make_unique<Record>("lost")));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(win32::PostRecord(nullptr, kMsgRecord, 0, std::make_unique<Record>("nowhere")));
  EXPECT_EQ(Record::live, 0);
}

TEST_F(PostRecordTest, ARecordTheReceiverIgnoresIsFreedAfterItsDispatch) {
  ASSERT_TRUE(win32::PostRecord(hwnd_, kMsgRecord, 0, std::make_unique<Record>("ignored")));
  // The record stays alive while it waits in the queue, and is freed once the default handling has
  // dispatched it.
  EXPECT_EQ(Record::live, 1);
  EXPECT_TRUE(PumpUntil([] { return Record::live == 0; }));
}

TEST_F(PostRecordTest, RecordsQueuedForADestroyedWindowAreFreedAndLeaveTheQueue) {
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(win32::PostRecord(hwnd_, kMsgRecord, 0, std::make_unique<Record>("queued")));
  // An ordinary message queued behind the records, to show that destruction removes only records.
  ASSERT_TRUE(PostMessageW(hwnd_, WM_APP + 21, 0, 0));
  EXPECT_EQ(Record::live, 3);
  DestroyWindow(hwnd_);
  // The records are freed inside DestroyWindow itself, before anything pumps the queue.
  EXPECT_EQ(Record::live, 0);
  MSG msg;
  int records = 0, plain = 0;
  // Drains the whole queue of this thread and counts what is left of each kind.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    records += msg.message == kMsgRecord;
    plain += msg.message == WM_APP + 21;
  }
  EXPECT_EQ(records, 0);
  EXPECT_EQ(plain, 1);  // other messages are left alone
}

TEST_F(PostRecordTest, RecordsLeftInTheQueueOfAnEndingThreadAreFreed) {
  std::thread owner([] {
    HWND w = CreateWindowExW(0, RecorderClass(), L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(win32::PostRecord(w, kMsgRecord, 0, std::make_unique<Record>("left")));
    // The thread ends without serving its queue or destroying its window.
  });
  owner.join();
  // The thread's end alone must have freed the record it posted to its own window.
  EXPECT_EQ(Record::live, 0);
}
