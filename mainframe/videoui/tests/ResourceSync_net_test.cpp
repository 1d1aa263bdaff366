// The effect-resource synchronisation against the local effect service: what it fetches,
// deletes, refuses and tells the panel.
#include <gtest/gtest.h>
#include <algorithm>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BoboIni.h"
#include "EffectPanelFixture.h"
#include "ResourceDownloadCenter.h"
#include "ShellFunctions.h"
#include "UsageReport.h"
#include "peers/EffectService.h"
#include "peers/StatService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "utility/Files.h"
#include "utility/Text.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

namespace fs = std::filesystem;

// A window that keeps the notices it gets.
class NoticeWindow {
 public:
  // Registers the window class once for the whole process, since the static local runs its lambda
  // only on the first construction; later windows, such as the second one in the length-mismatch
  // test, reuse it. The object pointer goes into GWLP_USERDATA only after creation, so messages
  // sent during CreateWindowExW find no object and fall through to DefWindowProcW.
  NoticeWindow() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = L"EffectNoticeWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = CreateWindowExW(0, L"EffectNoticeWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Once the window is destroyed, notices posted after the fixture ends have no target.
  ~NoticeWindow() { DestroyWindow(hwnd); }

  // (id, count) for 1, 2, 5, 6; (id, 0) with the name for 3 and 4.
  std::vector<std::pair<int, int>> notices;
  // Only ids 3 and 4 add here, in arrival order, with "(none)" when no text comes with the notice.
  std::vector<std::wstring> names;
  HWND hwnd = nullptr;

  // Counts notices with the id whatever their value; Sync waits for exactly one of each total.
  int Count(int id) const {
    int n = 0;
    for (const auto& [i, v] : notices) n += i == id ? 1 : 0;
    return n;
  }
  // The value of the first notice with the id, or -1 when none came, which tells an absent total
  // from a total of zero.
  int ValueOf(int id) const {
    for (const auto& [i, v] : notices)
      if (i == id) return v;
    return -1;
  }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until the constructor has stored the pointer.
    auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && msg == kMsgResDownloadNotice) {
      // For ids 3 and 4 lParam carries a posted text record, read with win32::TakeRecord, and the
      // pair keeps 0 as its value; other ids carry their number in lParam, narrowed to int.
      if (wParam == 3 || wParam == 4) {
        auto text = win32::TakeRecord<std::wstring>(lParam);
        self->names.push_back(text ? *text : L"(none)");
        self->notices.emplace_back(static_cast<int>(wParam), 0);
      } else {
        self->notices.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
      }
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

// Both folders come as platform strings and are turned into paths, so tests can join them with
// "/".
fs::path DataDir() { return win32::ToPath(GetAppDataFolder()); }
fs::path TempDir() { return win32::ToPath(GetTempDir()); }

// Every file under the folder, relative to it.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> files;
  std::error_code ec;
  // The error_code overloads make a missing folder give an empty set instead of throwing, and
  // iteration stops at the first error. Only regular files count, so empty folders left behind
  // don't show.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.insert(fs::relative(it->path(), folder).string());
  return files;
}

// A title maps to file names and contents, e.g. "2_moon" gives "2_moon.cvi" holding "effect
// 2_moon", which the arrival test reads back after the download.
peers::EffectPackage Package(const std::string& kind, const std::string& title) {
  peers::EffectPackage p;
  p.kind = kind;
  p.pictureName = title + ".jpg";
  p.effectName = title + ".cvi";
  p.picture = "picture " + title;
  p.effect = "effect " + title;
  return p;
}

void PutOnDisk(const peers::EffectPackage& p) {
  // Kind "light" goes to the light folder and every other kind, such as "widget", to denpant, the
  // folder the widget tests inspect.
  const fs::path folder = DataDir() / "effect" / (p.kind == "light" ? "light" : "denpant");
  testsupport::WriteFile(folder / p.pictureName, p.picture);
  testsupport::WriteFile(folder / p.effectName, p.effect);
}

class ResourceSyncTest : public duitest::HeadlessTest {
 protected:
  // Each test starts with no effect data and empty temp folders, so Tree and the deletion checks
  // see only what the test puts there; the host setting points the program at the local service.
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeAppDataFolder();
    std::error_code ec;
    fs::remove_all(DataDir() / "effect", ec);
    fs::remove_all(TempDir() / "light", ec);
    fs::remove_all(TempDir() / "denpant", ec);
    SetAppSetting(L"EffectServiceHost", win32::FromUtf8(service_.Host()));
    // Made after the test went headless: the first window chooses the desktop.
    notices_ = std::make_unique<NoticeWindow>();
  }
  // The notice window goes before the headless base is left.
  void TearDown() override { notices_.reset(); }

  // Starts the synchronisation and waits for both totals.
  void Sync(ResourceDownloadCenter& center) {
    // The window must be set before StartSync or the two totals reach nobody. Id 1 carries the
    // widget total and id 2 the light total.
    center.SetNotifyWindow(notices_->hwnd);
    center.StartSync();
    // A failed ASSERT here leaves only this helper; the test goes on with the failure recorded.
    ASSERT_TRUE(
        duitest::PumpUntil([&] { return notices_->Count(1) == 1 && notices_->Count(2) == 1; }));
  }
  // Runs both queues until every resource ended.
  void Fetch(ResourceDownloadCenter& center, int resources) {
    // Both queues are started, so a list of both kinds finishes in one call.
    center.StartNextPendant();
    center.StartNextLight();
    // Done and failed together, since a resource that fails never becomes done.
    ASSERT_TRUE(duitest::PumpUntil(
        [&] { return center.GetDoneCount() + center.GetFailedCount() >= resources; }));
    // The predicate is always false, so this always pumps the full 200 ms; a second done or failed
    // notice for one resource would then show in the exact counts checked afterwards.
    duitest::PumpUntil([] { return false; }, 200);  // late notices would show here
  }

  // Local effect service; SetUp writes its Host() into the settings, and its Add, FileRequests and
  // failure switches shape each test's list and files.
  peers::EffectService service_{"unused"};
  std::unique_ptr<NoticeWindow> notices_;
};

// Seven listed pairs already on disk plus one unlisted "99_old" pair: both totals are 0, no file
// is requested, and the unlisted pair is deleted, the list having more than five entries.
TEST_F(ResourceSyncTest, AnUnchangedListFetchesNothingAndDeletesWhatItDropped) {
  for (int i = 0; i < 7; ++i) {
    auto p = Package("widget", std::to_string(i) + "_p" + std::to_string(i));
    service_.Add(p);
    PutOnDisk(p);
  }
  PutOnDisk(Package("widget", "99_old"));
  ResourceDownloadCenter center;
  Sync(center);
  EXPECT_EQ(notices_->ValueOf(1), 0);
  EXPECT_EQ(notices_->ValueOf(2), 0);
  EXPECT_FALSE(fs::exists(DataDir() / "effect" / "denpant" / "99_old.jpg"));
  EXPECT_FALSE(fs::exists(DataDir() / "effect" / "denpant" / "99_old.cvi"));
  EXPECT_TRUE(fs::exists(DataDir() / "effect" / "denpant" / "3_p3.cvi"));
  center.Stop();
  EXPECT_TRUE(service_.FileRequests().empty());
}

// Three listed lights, none on disk, and five unlisted local ones: the light total is 3, and with
// three entries, not above five, nothing is deleted.
TEST_F(ResourceSyncTest, NewResourcesArriveAndFiveOrFewerListedDeleteNothing) {
  for (const char* title : {"1_sun", "2_moon", "3_star"}) service_.Add(Package("light", title));
  for (int i = 0; i < 5; ++i) PutOnDisk(Package("light", "9_other" + std::to_string(i)));
  ResourceDownloadCenter center;
  Sync(center);
  EXPECT_EQ(notices_->ValueOf(2), 3);
  Fetch(center, 3);
  // Six requests: a picture and an effect file for each of the three.
  EXPECT_EQ(service_.FileRequests().size(), 6u);
  EXPECT_EQ(center.GetDoneCount(), 3);
  EXPECT_EQ(notices_->Count(4), 3);
  // Names drop the numeric prefix: "1_sun" shows as "sun".
  EXPECT_EQ(std::set<std::wstring>(notices_->names.begin(), notices_->names.end()),
            (std::set<std::wstring>{L"sun", L"moon", L"star"}));
  const auto files = Tree(DataDir() / "effect" / "light");
  // 16 = (3 new + 5 old) pairs × 2 files.
  EXPECT_EQ(files.size(), 16u) << "three new pairs and the five old ones";
  EXPECT_EQ(testsupport::ReadFile(DataDir() / "effect" / "light" / "2_moon.cvi"), "effect 2_moon");
  // Nothing is left in the temp light folder once the files have moved in.
  EXPECT_TRUE(Tree(TempDir() / "light").empty());
}

// The picture on disk already matches and only the effect content differs: the widget total is 1
// and only the .cvi is requested, yet the resource still ends as done with its name noticed.
TEST_F(ResourceSyncTest, AChangedEffectFileAloneCompletesTheResource) {
  auto old = Package("widget", "5_star");
  PutOnDisk(old);
  auto fresh = old;
  fresh.effect = "a newer effect";
  service_.Add(fresh);
  ResourceDownloadCenter center;
  Sync(center);
  EXPECT_EQ(notices_->ValueOf(1), 1);
  Fetch(center, 1);
  EXPECT_EQ(service_.FileRequests(), std::vector<std::string>{"/effects/widget/5_star.cvi"});
  EXPECT_EQ(notices_->names, std::vector<std::wstring>{L"star"});
  EXPECT_EQ(testsupport::ReadFile(DataDir() / "effect" / "denpant" / "5_star.cvi"),
            "a newer effect");
}

// Three widgets: one whose picture checksum differs from the list, one whose effect file answers
// 404, one good. Two fail, each with one notice 5, and neither leaves a picture in the data folder
// or anything in temp.
TEST_F(ResourceSyncTest, AWrongMd5FailsTheResourceOnceAndTheNextGoesOn) {
  auto bad = Package("widget", "1_bad");
  bad.pictureMd5 = "00000000000000000000000000000000";
  service_.Add(bad);
  auto sick = Package("widget", "2_sick");
  sick.effectStatus = 404;
  service_.Add(sick);
  service_.Add(Package("widget", "3_good"));
  ResourceDownloadCenter center;
  Sync(center);
  EXPECT_EQ(notices_->ValueOf(1), 3);
  Fetch(center, 3);
  EXPECT_EQ(center.GetDoneCount(), 1);
  EXPECT_EQ(center.GetFailedCount(), 2) << "each failed resource counts once";
  EXPECT_EQ(notices_->Count(5), 2);
  EXPECT_EQ(notices_->names, std::vector<std::wstring>{L"good"});
  const auto files = Tree(DataDir() / "effect" / "denpant");
  EXPECT_EQ(files.count("1_bad.jpg"), 0u);
  EXPECT_EQ(files.count("2_sick.jpg"), 0u) << "its effect file failed first: the picture went";
  EXPECT_EQ(files.count("3_good.jpg"), 1u);
  EXPECT_TRUE(Tree(TempDir() / "denpant").empty());
}

// With the widget list's length not matching, widgets count 0 while the light still counts 1; then
// a list answering 500 gives both totals as 0.
TEST_F(ResourceSyncTest, ALengthMismatchIgnoresThatKindAndAFailedListFetchesNothing) {
  service_.Add(Package("widget", "1_a"));
  service_.Add(Package("widget", "2_b"));
  service_.Add(Package("light", "3_c"));
  service_.SetLengthMismatch("widget");
  ResourceDownloadCenter center;
  Sync(center);
  EXPECT_EQ(notices_->ValueOf(1), 0);
  EXPECT_EQ(notices_->ValueOf(2), 1);
  center.Stop();

  // A fresh window, so the first center's notices don't mix into the exact comparison.
  NoticeWindow second;
  service_.SetListStatus(500);
  ResourceDownloadCenter failing;
  failing.SetNotifyWindow(second.hwnd);
  failing.StartSync();
  ASSERT_TRUE(duitest::PumpUntil([&] { return second.notices.size() == 2; }));
  // Exact order: the light total arrives before the widget total.
  EXPECT_EQ(second.notices, (std::vector<std::pair<int, int>>{{2, 0}, {1, 0}}));
}

// Hostile lists end as failed or ignored lists, never the program: nesting past the reader's
// depth, and a "length" above the signed 64-bit range.
TEST_F(ResourceSyncTest, DeepOrOutOfRangeListsFailQuietly) {
  // 5000 nested arrays.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::pair<int, int>> notices;
  } cases[] = {
      {"deep", R"({"data":{"widget":)" + deep + "}}", {{2, 0}, {1, 0}}},
      {"huge length",
       R"({"data":{"widget":{"length":18446744073709551615,"data":[]},)"
       R"("light":{"length":1e300,"data":[]}}})",
       {{1, 0}, {2, 0}}},
  };
  // A new window and center for each case keeps each case's two notices apart.
  for (const Case& c : cases) {
    service_.SetListText(c.list);
    NoticeWindow window;
    ResourceDownloadCenter center;
    center.SetNotifyWindow(window.hwnd);
    center.StartSync();
    ASSERT_TRUE(duitest::PumpUntil([&] { return window.notices.size() == 2; })) << c.what;
    // The two cases give the totals in different orders, so both sides are sorted and compared by
    // content only; in both, each total is 0.
    std::vector<std::pair<int, int>> got = window.notices;
    std::sort(got.begin(), got.end());
    std::vector<std::pair<int, int>> expected = c.notices;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.what;
    center.Stop();
  }
}

// A Chinese title: the notice name is "玫瑰" and both files keep the title's characters on disk.
TEST_F(ResourceSyncTest, ANameOutsideAsciiIsRequestedEncodedAndKept) {
  service_.Add(Package("widget", "8_玫瑰"));
  ResourceDownloadCenter center;
  Sync(center);
  Fetch(center, 1);
  EXPECT_EQ(notices_->names, std::vector<std::wstring>{L"玫瑰"});
  EXPECT_TRUE(fs::exists(DataDir() / "effect" / "denpant" / "8_玫瑰.jpg"));
  EXPECT_TRUE(fs::exists(DataDir() / "effect" / "denpant" / "8_玫瑰.cvi"));
}

TEST_F(ResourceSyncTest, HostileFileNamesAreRefusedAndNothingLandsOutside) {
  // Each pair spoils one name with "..", a backslash, a control byte or a percent-encoded slash; a
  // fine package follows them.
  const std::vector<std::pair<std::string, std::string>> names = {{"..", "1_a.cvi"},
                                                                  {"2_b.jpg", "..\\2_b.cvi"},
                                                                  {"a\\3_c.jpg", "3_c.cvi"},
                                                                  {"4_d\x01.jpg", "4_d.cvi"},
                                                                  {"..%2F5_e.jpg", "5_e.cvi"}};
  for (const auto& [picture, effect] : names) {
    peers::EffectPackage p = Package("widget", "x");
    p.pictureName = picture;
    p.effectName = effect;
    service_.Add(p);
  }
  service_.Add(Package("widget", "6_fine"));
  // Snapshot of the whole sandbox, to find every file the sync adds.
  const auto before = Tree(testsupport::SandboxRoot());
  ResourceDownloadCenter center;
  Sync(center);
  // Waits for as many endings as the widget total announced, whatever it is.
  Fetch(center, notices_->ValueOf(1));
  EXPECT_EQ(notices_->names, std::vector<std::wstring>{L"fine"});
  // All but the fine one fail: failed equals the total minus one.
  EXPECT_EQ(center.GetFailedCount(), notices_->ValueOf(1) - 1);
  auto after = Tree(testsupport::SandboxRoot());
  std::set<std::string> added;
  for (const auto& f : after)
    if (before.count(f) == 0) added.insert(f);
  const std::string effects = fs::relative(DataDir() / "effect", testsupport::SandboxRoot());
  // Every new file lies under the effect folder or has "log" in its path.
  for (const auto& f : added)
    EXPECT_TRUE(f.rfind(effects, 0) == 0 || f.find("log") != std::string::npos) << f;
  // No requested path climbs out with "..".
  for (const auto& request : service_.FileRequests())
    EXPECT_EQ(request.find(".."), std::string::npos) << request;
}

TEST_F(ResourceSyncTest, StoppingWhileADownloadWaitsEndsBoundedAndQuietly) {
  service_.Add(Package("light", "1_slow"));
  auto center = std::make_unique<ResourceDownloadCenter>();
  Sync(*center);
  // Holding starts after Sync, so only the file request waits, not the list.
  service_.HoldFiles(true);
  center->StartNextLight();
  // Makes sure the download has really started and blocks before the center is destroyed.
  ASSERT_TRUE(service_.WaitForHeldFiles(1, testsupport::kEventLimitMs));
  const auto start = std::chrono::steady_clock::now();
  // Destroying the center with a request held must return within 10 s.
  center.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Released only after destruction, so the center could not have finished normally.
  service_.HoldFiles(false);
  const auto seen = notices_->notices.size();
  // Always runs 300 ms; no notice may arrive from the destroyed center.
  duitest::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(notices_->notices.size(), seen);
  // Destroyed while its scan may still run.
  for (int i = 0; i < 5; ++i) {
    // No wait between StartSync and the end of scope; nothing is checked but that the five
    // destructions return.
    ResourceDownloadCenter quick;
    quick.SetNotifyWindow(notices_->hwnd);
    quick.StartSync();
  }
}

// A scan in the middle of a huge local file ends at the stop, and the object goes only after it.
TEST_F(ResourceSyncTest, AStopDuringTheScanOfAHugeFileEndsItPromptly) {
  const fs::path folder = DataDir() / "effect" / "light";
  fs::create_directories(folder);
  // The name mixes Chinese characters and spaces; a .jpg of the same name pairs with it.
  const fs::path huge = folder / "7_大 光效 huge.cvi";
  testsupport::WriteFile(huge, "x");
  fs::resize_file(huge, 16ull << 30);  // sparse; reading it whole takes far longer than the bound
  testsupport::WriteFile(folder / "7_大 光效 huge.jpg", "picture");
  auto center = std::make_unique<ResourceDownloadCenter>();
  center->SetNotifyWindow(notices_->hwnd);
  center->StartSync();
  const auto start = std::chrono::steady_clock::now();
  // Destroyed right after StartSync; the destruction must end within 20 s.
  center.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const auto seen = notices_->notices.size();
  // Nothing may be noticed after destruction.
  duitest::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(notices_->notices.size(), seen);
  // The 16 GiB file goes at once instead of waiting for the next SetUp.
  fs::remove(huge);
}

}  // namespace

namespace paneltest {
namespace {

// The same local effect service, here behind a full panel.
class PanelSyncTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    SetAppSetting(L"EffectServiceHost", win32::FromUtf8(service_.Host()));
  }
  peers::EffectService service_{"unused"};
};

// Settings say a pendant was in use with context "rose"; the service lists "12_rose" and "1_sun"
// and nothing is on disk yet. Once both are done the pendant row comes first and "rose" is
// selected again.
TEST_F(PanelSyncTest, AStoredPendantComesBackWhenItsDownloadArrives) {
  WriteEffectInfoInt(L"Pendant_Info", L"Pendant_be_Used", 1);
  WriteEffectInfoString(L"Video_Effect_Info_1", L"Effect_Context", L"rose");
  service_.Add(Package("widget", "12_rose"));
  service_.Add(Package("light", "1_sun"));
  auto& panel = MakePanel();
  panel.InitFromSettings();
  DuiLib::CControlUI* tip = Find(L"res_download_tip");
  tip->SetVisible(false);
  // The tip may show only briefly, so visibility is ORed in on every poll.
  bool shown = false;
  panel.StartResourceDownload();
  ASSERT_TRUE(duitest::PumpUntil([&] {
    shown |= tip->IsVisible();
    return panel.GetDownloadCenter().GetDoneCount() == 2 && Rows()[0] == kEffectPendant;
  }));
  // Lets the tip's hiding settle before it is checked.
  duitest::PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(tip->IsVisible());
  EXPECT_TRUE(Selected(L"pendant_effect_name_rose"));
  EXPECT_NE(Find(L"light_effect_name_sun"), nullptr);
  // The recorded call carries the path without extension.
  EXPECT_TRUE(Calls::Has("pendant " + (DataDir() / "effect" / "denpant" / "12_rose").string()));
  panel.StopResourceDownload();
}

// What the panel tells the statistics service: the chosen pendant, light and beautify preset
// by name, the beautify support probe and the beautify priority.
class PanelReportsTest : public PanelTest {
 protected:
  // StatHost points at the local statistics service; the beautify reporter exists only between
  // SetUp and TearDown and goes before the panel's own TearDown.
  void SetUp() override {
    PanelTest::SetUp();
    SetAppSetting(L"StatHost", win32::FromUtf8(stats_.Host()));
    CReportBeautifyStat::CreateInstance();
  }
  void TearDown() override {
    CReportBeautifyStat::DestroyInstance();
    PanelTest::TearDown();
  }
  // The action ids (with the text of a usage report) that arrived so far.
  std::vector<std::string> Seen() {
    std::vector<std::string> seen;
    for (const peers::StatReport& r : stats_.Reports()) {
      if (r.method == "POST") {
        // For POST the five characters after the 12-character marker are the action id, e.g.
        // "10001"; a body without the marker is kept whole.
        const auto at = r.body.find("\"actionId\":\"");
        seen.push_back(at == std::string::npos ? r.body : r.body.substr(at + 12, 5));
      } else if (r.args.size() > 5) {
        seen.push_back(r.args[0] + " " + r.args[5]);
      }
    }
    return seen;
  }
  // How often `what` arrived, waiting up to 5 s for it to reach `count`.
  int Count(const std::string& what, int count = 1) {
    int n = 0;
    // At most 50 rounds of a 100 ms wait: 5 s.
    for (int round = 0; round < 50; ++round) {
      const std::vector<std::string> seen = Seen();
      n = static_cast<int>(std::count(seen.begin(), seen.end(), what));
      // A count of 0 returns at once with what arrived so far, which is how the test reads a count
      // without waiting.
      if (n >= count) break;
      // Waits for one report more than seen, or 100 ms.
      stats_.WaitForReports(seen.size() + 1, 100);
    }
    return n;
  }
  peers::StatService stats_{"signcode", "unused"};
};

// A pendant, a light and two beautify presets, with Chinese names; each click reports its action
// with the name.
TEST_F(PanelReportsTest, ChoicesAreReportedWithTheirNames) {
  MakeResource("denpant", "12_玫瑰花环");
  MakeResource("light", "4_太阳光sunlight");
  MakePresets(2);
  auto& panel = MakePanel();
  panel.ReloadPendantList();
  panel.ReloadLightList();
  Click(L"pendant_effect_name_玫瑰花环");
  EXPECT_EQ(Count("1360 玫瑰花环"), 1);
  Click(L"light_effect_name_太阳光sunlight");
  EXPECT_EQ(Count("1361 太阳光sunlight"), 1);

  panel.LoadBeautifyList();  // the beautify page probes support: supported here
  EXPECT_EQ(Count("10001"), 1);
  // Read without waiting, so the later check needs exactly one new 10003.
  const int offBefore = Count("10003", 0);
  Click(L"beautify_effect_name_1");
  EXPECT_EQ(Count("1362 p1"), 1);
  EXPECT_GE(Count("10004"), 1);  // on, with quality while supported
  panel.StopBeautify();
  // Stopping beautify reports 10003 once more.
  EXPECT_EQ(Count("10003", offBefore + 1), offBefore + 1);
  // 10002 never arrives in this sequence.
  EXPECT_EQ(Count("10002", 0), 0);
}

}  // namespace
}  // namespace paneltest
