/*
 * Shared fixture for the song-list window tests. Each test builds a headless window from kLayout
 * and creates a CMgrSongList on it, with FakeHost as host, over songlist.db in a fresh temporary
 * folder. A recording responder stands in for message boxes and answers with answer. Restart tears
 * the window and manager down and builds them again over the same file. Rows and StoredGroups
 * flush the database's queue first, then read the file over a separate connection, so they see
 * only what has landed.
 */
#pragma once
// A headless window holding "listSongList" and the find panel, a song-list manager over a
// songlist.db in a temporary folder, and a host that records what the lists ask of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MessageBox.h"
#include "MgrSongList.h"
#include "SongList.h"
#include "SongListControls.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Input.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace songtest {

// Records each request from the lists as a short string in calls, e.g. "play a" when the entry
// named a starts; next is what GetNextSongByPlayMode returns, and durations gives GetAudioDuration
// per path, 0 for a path not in the map.
struct FakeHost : ISongListHost {
  HWND GetOwnerWindow() override { return nullptr; }
  void EnsureAudioPlayer() override { calls.push_back(L"init"); }
  CSongListItem* GetNextSongByPlayMode(CSongListItem* entry) override { return next; }
  void PlayNextSong() override { calls.push_back(L"next"); }
  void SkipUnplayableSong(CSongListItem* entry) override {
    calls.push_back(L"skip " + entry->GetInfo().NameInList);
  }
  void StopPlaying() override { calls.push_back(L"stop"); }
  void StartPlayingEntry(CSongListItem* entry) override {
    calls.push_back(L"play " + entry->GetInfo().NameInList);
  }
  void RequestSongUrlForPlay(const SongItemInfo& song) override {
    calls.push_back(L"url " + song.NameInList);
  }
  void SelectSongListTab() override { calls.push_back(L"tab"); }
  // Nothing counts as queued for download, and starting a download is neither recorded nor acted
  // on.
  bool IsSongQueuedForDownload(const std::wstring& dataKey) override { return false; }
  void StartSongDownload(const SongItemInfo& song) override {}
  int64_t GetAudioDuration(const std::wstring& path) override {
    const auto it = durations.find(path);
    return it == durations.end() ? 0 : it->second;
  }

  CSongListItem* next = nullptr;
  std::vector<std::wstring> calls;
  std::map<std::wstring, int64_t> durations;
};

struct ShownBox {
  std::wstring message, title;
  int flags;
};

// Gives the dialog builder a CSongList for the custom SongList tag and nullptr for any other tag.
struct ListCallback : DuiLib::IDialogBuilderCallback {
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override {
    return std::wstring(className) == L"SongList" ? new DuiLib::CSongList(nullptr) : nullptr;
  }
};

// A 400 x 620 window holding the song list, a hidden search row with its edit and button, a search
// button and a floating result panel, each under the name the tests find it by.
inline const wchar_t kLayout[] =
    L"<Window size=\"400,620\"><VerticalLayout>"
    L"<SongList name=\"listSongList\" height=\"470\" vscrollbar=\"true\"/>"
    L"<HorizontalLayout name=\"horSearchSongList\" height=\"32\" visible=\"false\">"
    L"<Edit name=\"edtSearchSongList\"/><Button name=\"btnSearchSongList\" width=\"40\"/>"
    L"</HorizontalLayout>"
    L"<Button name=\"btnSearchSong\" height=\"30\"/>"
    L"<VerticalLayout name=\"verSearchResult\" float=\"true\" pos=\"0,0,330,10\"/>"
    L"</VerticalLayout></Window>";

class SongListTest : public duitest::HeadlessTest {
 protected:
  // Start runs after the responder is installed, so a box shown while the lists load is recorded.
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    dir = testsupport::MakeTempDir("songlists");
    dbPath = dir / "songlist.db";
    SetMessageBoxResponder([this](HWND, const std::wstring& message, const std::wstring& title,
                                  int flags, const std::wstring&) {
      boxes.push_back({message, title, flags});
      return answer;
    });
    Start();
  }
  // The window and manager go first, before the responder they could still reach is removed; keys
  // a test left held are released for the next test.
  void TearDown() override {
    Stop();
    SetMessageBoxResponder(nullptr);
    win32::ReleaseAllKeysForTest();
  }

  // A restart: the window and the manager go, and come back over the same file.
  void Start() {
    // An ASSERT in this void helper returns only from Start, so a failed Open leaves mgr unset and
    // the test itself carries on.
    window = std::make_unique<duitest::LayoutWindow>(kLayout, &callback);
    ASSERT_NE(window->Open(400, 620), nullptr);
    mgr = std::make_unique<CMgrSongList>(&host);
    mgr->Init(&window->pm, win32::FromPath(dbPath));
    duitest::Drain();
  }
  void Stop() {
    window.reset();
    mgr.reset();
  }
  void Restart() {
    Stop();
    Start();
  }

  DuiLib::CSongList* List() { return window->Find<DuiLib::CSongList>(L"listSongList"); }

  static SongItemInfo Online(const std::wstring& name, const std::wstring& hash, int group = 1) {
    SongItemInfo song(name + L".mp3", hash);
    song.NameInList = name;
    song.GroupKey = group;
    song.Url = L"http://songs.example/" + hash;
    return song;
  }
  CSongListItem* Add(const std::wstring& name, const std::wstring& hash, int group = 1) {
    return mgr->AddSong(Online(name, hash, group));
  }

  // Imported rows reach the file from the database's own thread; what a test reads of the
  // file is what has landed.
  void Landed() {
    // After Stop, mgr is null and nothing is flushed; the file is read as it was left.
    if (mgr) mgr->GetModel().GetDB().Flush();
  }
  // Rows of a list's table in songlist.db, by name in list.
  std::vector<std::wstring> Rows(int key) {
    Landed();
    CppSQLite3DB db;
    db.Open(dbPath.string().c_str());
    std::vector<std::wstring> names;
    const std::string sql = "select NameInList from SongList_" + std::to_string(key);
    // A list with no table reads as the single entry <no table>, which keeps it apart from an
    // empty list.
    if (!db.TableExists("SongList_" + std::to_string(key))) return {L"<no table>"};
    for (CppSQLite3Query q = db.ExecQuery(sql.c_str()); !q.Eof(); q.NextRow())
      names.push_back(win32::FromUtf8(q.GetStringField(0)));
    return names;
  }
  std::vector<std::wstring> GroupNames() {
    std::vector<std::wstring> names;
    for (int i = 0; i < mgr->GetGroupCount(); ++i) names.push_back(mgr->GetGroupAt(i)->GetName());
    return names;
  }
  std::vector<std::pair<int, std::wstring>> StoredGroups() {
    Landed();
    CppSQLite3DB db;
    db.Open(dbPath.string().c_str());
    std::vector<std::pair<int, std::wstring>> groups;
    for (CppSQLite3Query q = db.ExecQuery("select * from GroupList"); !q.Eof(); q.NextRow())
      groups.emplace_back(q.GetIntField(0), win32::FromUtf8(q.GetStringField(1)));
    return groups;
  }
  // The context song and list are what the rows and headers were clicked last.
  void Select(CSongListItem* entry) { entry->GetRow()->SetSelected(true); }
  void Context(CSongGroup* group) { mgr->GetModel().SetContextGroup(group); }

  std::filesystem::path dir, dbPath;
  ListCallback callback;
  FakeHost host;
  std::unique_ptr<duitest::LayoutWindow> window;
  std::unique_ptr<CMgrSongList> mgr;
  std::vector<ShownBox> boxes;
  // What the responder returns for every box; 1 unless a test sets it otherwise.
  int answer = 1;
};

}  // namespace songtest
