/*
 * Covers the capture device list: its empty state, how a refresh lays out the primary driver, each
 * scanned input and the silent input, how indexes map to names, and whether concurrent readers see
 * only whole lists. The scanner hook in dsound supplies the devices. TearDown clears the hook, so
 * no fake list outlives its test. Apart from the first test, all tests use the process-wide
 * instance, which RefreshCaptureDeviceList fills.
 */
#include "CaptureDeviceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dsound/SoundDevices.h"

namespace {

// Builds scanner output in which every device has one input channel, which is enough for it to be
// listed.
std::vector<dsound::SoundDevice> Inputs(const std::vector<std::wstring>& names) {
  std::vector<dsound::SoundDevice> cards;
  for (const auto& name : names) {
    dsound::SoundDevice d;
    d.name = name;
    d.inputChannels = 1;
    cards.push_back(d);
  }
  return cards;
}

class CaptureDeviceListTest : public ::testing::Test {
 protected:
  void TearDown() override { dsound::SetDeviceScanner(nullptr); }
  static CaptureDeviceList& List() { return CaptureDeviceList::Instance(); }
};

// A list of its own: the process-wide one may have been refreshed by an earlier test.
TEST_F(CaptureDeviceListTest, EmptyBeforeTheFirstRefresh) {
  CaptureDeviceList fresh;
  std::vector<std::wstring> names{L"stale"};
  fresh.CopyTo(names);
  EXPECT_TRUE(names.empty());
  // On an empty list, any index gives an empty name.
  EXPECT_EQ(L"", fresh.GetName(0));
  EXPECT_EQ(L"", fresh.GetName(-1));
}

TEST_F(CaptureDeviceListTest, RefreshListsThePrimaryDriverThenEveryInput) {
  dsound::SetDeviceScanner([] { return Inputs({L"Microphone A", L"Line In"}); });
  RefreshCaptureDeviceList();
  std::vector<std::wstring> names{L"stale"};
  List().CopyTo(names);
  EXPECT_EQ((std::vector<std::wstring>{dsound::kPrimaryCaptureDriver, L"Microphone A", L"Line In",
                                       dsound::kSilentInputName}),
            names);

  // A second refresh replaces the list, never appends to it.
  dsound::SetDeviceScanner([] { return Inputs({}); });
  // An empty scan still lists the primary driver and the silent input.
  RefreshCaptureDeviceList();
  List().CopyTo(names);
  EXPECT_EQ((std::vector<std::wstring>{dsound::kPrimaryCaptureDriver, dsound::kSilentInputName}),
            names);
  // With no real devices, index 0 gives the silent input, the first entry after the primary.
  EXPECT_EQ(dsound::kSilentInputName, List().GetName(0));
}

TEST_F(CaptureDeviceListTest, IndexesOutsideTheDevicesGiveTheFirstDeviceAfterThePrimary) {
  dsound::SetDeviceScanner([] { return Inputs({L"Microphone A", L"Line In"}); });
  RefreshCaptureDeviceList();
  const struct {
    int index;
    std::wstring name;
  } cases[] = {
      {0, L"Microphone A"},          {1, L"Microphone A"},         {2, L"Line In"},
      {3, dsound::kSilentInputName}, {4, L"Microphone A"},         {7, L"Microphone A"},
      {-1, L"Microphone A"},         {INT32_MIN, L"Microphone A"},
  };
  // Out-of-range indexes, including the most negative int, give entry 1, the first device after
  // the primary.
  for (const auto& c : cases) EXPECT_EQ(c.name, List().GetName(c.index)) << c.index;
}

TEST_F(CaptureDeviceListTest, ReadersOnOtherThreadsNeverSeeARefreshHalfDone) {
  // Two machines' worth of devices alternate; every read must see one of them whole.
  std::vector<std::wstring> a, b;
  for (int i = 0; i < 40; ++i) a.push_back(L"Input A" + std::to_wstring(i));
  for (int i = 0; i < 25; ++i) b.push_back(L"Input B" + std::to_wstring(i));
  std::atomic<int> calls{0};
  // The scanner alternates between 40 and 25 inputs on each call, so consecutive refreshes change
  // the list's length.
  dsound::SetDeviceScanner([&] { return Inputs(calls++ % 2 ? b : a); });
  RefreshCaptureDeviceList();

  const auto whole = [](const std::vector<std::wstring>& cards) {
    std::vector<std::wstring> names{dsound::kPrimaryCaptureDriver};
    names.insert(names.end(), cards.begin(), cards.end());
    names.push_back(dsound::kSilentInputName);
    return names;
  };
  // These are the only two lists a reader may see.
  const std::vector<std::wstring> listA = whole(a), listB = whole(b);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, badNames{0}, reads{0};
  std::vector<std::thread> readers;
  // Each of the three readers also reads one fixed slot, 1 to 3, which must match that slot in one
  // of the two lists.
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      std::vector<std::wstring> names;
      while (!done) {
        List().CopyTo(names);
        if (names != listA && names != listB) ++torn;
        const std::wstring name = List().GetName(t + 1);
        if (name != listA[t + 1] && name != listB[t + 1]) ++badNames;
        ++reads;
      }
    });
  }
  // Refreshes at least 300 times, and keeps going until the readers have made 300 reads between
  // them, so reads overlap refreshes.
  for (int i = 0; i < 300 || reads < 300; ++i) RefreshCaptureDeviceList();
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(0, badNames.load());
}

}  // namespace
