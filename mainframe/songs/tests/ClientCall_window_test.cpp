// The pages' scripting object over real song lists in a headless window.
#include "ClientCall.h"

#include "SongListFixture.h"
#include "win32/Time.h"

namespace {

using songtest::SongListTest;

// Records each page download by hash and adds the song to the manager, so a test sees both the
// download and the entry it leaves in the list.
struct Host : IClientCallHost {
  CMgrSongList& GetSongListManager() override { return *mgr; }
  std::wstring GetSongBufferFolder() override { return L"/buf"; }
  void DownloadPageSong(const SongItemInfo& song) override {
    downloads.push_back(song.MusicFileHash);
    // Looking the key up first keeps a repeated download from adding a second entry to the same
    // group.
    if (mgr->FindSongInGroup(song.GetDataKey(), song.GroupKey) == nullptr) mgr->AddSong(song);
  }
  CMgrSongList* mgr = nullptr;
  std::vector<std::wstring> downloads;
};

class ClientCallTest : public SongListTest {
 protected:
  void SetUp() override {
    SongListTest::SetUp();
    callHost.mgr = mgr.get();
    // The object starts with one reference here; TearDown expects the final Release to reach zero,
    // so a test that takes extra references must give them back.
    call = new ClientCall(&callHost);
    // The double-click check reads time through this source, so tests move time by changing tick
    // instead of waiting; TearDown restores the system tick.
    ClientCall::SetTickSource([this] { return tick; });
  }
  void TearDown() override {
    EXPECT_EQ(call->Release(), 0u);
    ClientCall::SetTickSource([] { return GetTickCount(); });
    SongListTest::TearDown();
  }
  // SuperCall as a page makes it: the arguments in reverse order.
  HRESULT Super(VARIANT cmd, VARIANT text, VARIANT* result = nullptr) {
    // DISPPARAMS holds arguments last first, so the text goes in slot 0 and the command in slot 1,
    // as a page's call would deliver them.
    VARIANT args[2] = {text, cmd};
    DISPPARAMS params{args, nullptr, 2, 0};
    return call->Invoke(ClientCall::kDispSuperCall, IID{}, 0, DISPATCH_METHOD, &params, result,
                        nullptr, nullptr);
  }
  // Wraps the command as VT_I4 and the JSON as a BSTR, then frees the string after the call.
  HRESULT Super(int cmd, const std::wstring& json, VARIANT* result = nullptr) {
    VARIANT c{}, t{};
    c.vt = VT_I4;
    c.lVal = cmd;
    t.vt = VT_BSTR;
    t.bstrVal = SysAllocString(json.c_str());
    const HRESULT hr = Super(c, t, result);
    VariantClear(&t);
    return hr;
  }
  static std::wstring Files(const std::wstring& entries, const std::wstring& list = L"") {
    return L"{\"ClassName\":\"" + list + L"\",\"Files\":[" + entries + L"]}";
  }
  static std::wstring Song(const std::wstring& name, const std::wstring& hash) {
    return L"{\"filename\":\"" + name + L".mp3\",\"hash\":\"" + hash +
           L"\",\"duration\":\"1234\",\"size\":\"5000\",\"bitrate\":\"128\"}";
  }
  // The last song the lists started, as the host heard it; empty when none.
  std::wstring Played() {
    // Walks the host's calls from the newest; rfind at position 0 is a prefix test for "url " or
    // "play ".
    for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it)
      if (it->rfind(L"url ", 0) == 0 || it->rfind(L"play ", 0) == 0) return *it;
    return L"";
  }
  int Count(int key) { return mgr->GetGroupByKey(key)->GetSongCount(); }

  Host callHost;
  ClientCall* call = nullptr;
  DWORD tick = 50000;
};

// Two successful QueryInterface calls take references, which the two Release calls return (3 to 2
// to 1); a failed one nulls the out pointer. Name lookup is exact and case-sensitive: an unmatched
// name returns S_OK and leaves the id at -7.
TEST_F(ClientCallTest, ComIdentityAndNames) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(call->QueryInterface(IID_IDispatch, &out), S_OK);
  EXPECT_EQ(out, static_cast<IDispatch*>(call));
  EXPECT_EQ(call->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(call->QueryInterface(IID{1, 2, 3, {4}}, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(call->Release(), 2u);
  EXPECT_EQ(call->Release(), 1u);
  EXPECT_EQ(call->GetTypeInfoCount(nullptr), E_NOTIMPL);

  const struct {
    const wchar_t* name;
    DISPID id;
  } names[] = {{L"SuperCall", 100}, {L"supercall", -7}, {L"SuperCallX", -7}};
  for (const auto& n : names) {
    std::wstring name = n.name;
    LPOLESTR list[] = {name.data()};
    DISPID id = -7;
    EXPECT_EQ(call->GetIDsOfNames(IID{}, list, 1, 0, &id), S_OK);
    EXPECT_EQ(id, n.id) << n.name;
  }
}

// Command 21 answers 1. Commands 33, 38 and 40 succeed without reading their text. Command 32
// returns S_FALSE for broken JSON, a non-object root, an empty list, a Files value that is not an
// array, or entries lacking a usable name and hash. The unchanged count shows none of these added
// a song.
TEST_F(ClientCallTest, ProbeIgnoredCommandsAndRefusedInput) {
  VARIANT result{};
  EXPECT_EQ(Super(21, L"", &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1);

  const int before = Count(1);
  const struct {
    int cmd;
    std::wstring json;
    HRESULT hr;
  } cases[] = {
      {33, Files(Song(L"a", L"A1")), S_OK},  // read nothing
      {38, L"not json", S_OK},
      {40, Files(Song(L"a", L"A1")), S_OK},
      {32, L"{\"Files\":[", S_FALSE},
      {32, L"[1,2]", S_FALSE},
      {32, Files(L""), S_FALSE},
      {32, L"{\"Files\":{\"filename\":\"a.mp3\"}}", S_FALSE},
      {32, Files(L"1,\"x\",[],{\"filename\":5},{\"hash\":{}},{\"duration\":12}"), S_FALSE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Super(c.cmd, c.json), c.hr) << c.cmd << " " << c.json.c_str();
  EXPECT_EQ(Count(1), before);

  // Argument types the command cannot read are refused; other ids and counts do nothing.
  VARIANT text{}, number{};
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(Files(Song(L"a", L"A1")).c_str());
  number.vt = VT_R8;
  number.dblVal = 32;
  // A double as the command, or a number in place of the text, gives DISP_E_TYPEMISMATCH. One
  // argument, or an unknown dispatch id, returns S_OK and does nothing.
  EXPECT_EQ(Super(number, text), DISP_E_TYPEMISMATCH);
  VARIANT cmd{};
  cmd.vt = VT_I4;
  cmd.lVal = 32;
  number.vt = VT_I4;
  EXPECT_EQ(Super(cmd, number), DISP_E_TYPEMISMATCH);
  DISPPARAMS one{&cmd, nullptr, 1, 0};
  EXPECT_EQ(call->Invoke(100, IID{}, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
  VARIANT two[2] = {text, cmd};
  DISPPARAMS params{two, nullptr, 2, 0};
  EXPECT_EQ(call->Invoke(7, IID{}, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  // text owns the BSTR that two also holds, so it is cleared once, after both calls.
  VariantClear(&text);
  EXPECT_EQ(Count(1), before);
}

TEST_F(ClientCallTest, SongCommandsAddShowPlayAndDownload) {
  // Two entries with one hash give one list entry named after the first. The name drops ".mp3",
  // and the cached path joins the buffer folder with the file name. Command 32 makes the song the
  // context song but starts nothing.
  EXPECT_EQ(Super(32, Files(Song(L"one", L"AA01") + L"," + Song(L"one again", L"AA01"))), S_OK);
  ASSERT_EQ(Count(1), 1) << "one entry per hash";
  const SongItemInfo& info = mgr->GetGroupByKey(1)->GetSongAt(0)->GetInfo();
  EXPECT_EQ(info.NameInList, L"one");
  EXPECT_EQ(info.SourceFileName, L"one.mp3");
  EXPECT_EQ(info.CachedFilePath, L"/buf/one.mp3");
  EXPECT_EQ(info.Duration, 1234);
  EXPECT_EQ(info.FileSize, 5000);
  EXPECT_EQ(info.Bitrate, 128);
  ASSERT_NE(mgr->GetContextSong(), nullptr);
  EXPECT_EQ(mgr->GetContextSong()->GetInfo().MusicFileHash, L"AA01");
  EXPECT_EQ(Played(), L"") << "add and show plays nothing";

  // A file name from the page stays one component of the buffer folder.
  EXPECT_EQ(Super(36, Files(L"{\"filename\":\"../../x.mp3\",\"hash\":\"BB02\",\"duration\":\"\"}",
                            L"新列表")),
            S_OK);
  // Command 36 with a ClassName makes a list of that name. The "../../" name must still give a
  // path of one component under /buf/, and the empty duration reads as 0.
  CSongGroup* made = mgr->FindGroupByName(L"新列表");
  ASSERT_NE(made, nullptr);
  const SongItemInfo& odd = made->GetSongAt(0)->GetInfo();
  EXPECT_EQ(odd.CachedFilePath.rfind(L"/buf/", 0), 0u);
  EXPECT_EQ(odd.CachedFilePath.find(L"/", 5), std::wstring::npos) << odd.CachedFilePath.c_str();
  EXPECT_EQ(odd.Duration, 0);

  // Moving a second past the earlier add keeps command 34 out of the double-click window, so it
  // adds and starts the song.
  tick += 1000;
  EXPECT_EQ(Super(34, Files(Song(L"two", L"CC03"))), S_OK);
  EXPECT_EQ(Played(), L"url two") << "add and play";

  const struct {
    int cmd;
    bool plays;
  } downloads[] = {{30, false}, {35, true}, {37, true}, {39, false}};
  int n = 0;
  for (const auto& d : downloads) {
    // A fresh hash each round (DD00 to DD03), so the host's last download names this command's
    // song.
    const std::wstring hash = L"DD0" + std::to_wstring(n++);
    host.calls.clear();
    EXPECT_EQ(Super(d.cmd, Files(Song(L"dl" + hash, hash))), S_OK);
    EXPECT_EQ(callHost.downloads.back(), hash) << d.cmd;
    ASSERT_NE(mgr->GetContextSong(), nullptr);
    EXPECT_EQ(mgr->GetContextSong()->GetInfo().MusicFileHash, hash) << d.cmd;
    EXPECT_EQ(Played(), d.plays ? L"url dl" + hash : L"") << d.cmd;
  }
}

// A command 31 that comes less than 1000 ticks after an add is dropped with S_FALSE; at exactly
// 1000 ticks it is taken and the song is added.
TEST_F(ClientCallTest, AddAndPlayRightAfterAnAddIsADoubleClick) {
  EXPECT_EQ(Super(36, Files(Song(L"a", L"EE01"))), S_OK);
  tick += 999;
  EXPECT_EQ(Super(31, Files(Song(L"b", L"EE02"))), S_FALSE);
  EXPECT_EQ(mgr->FindSongInGroup(L"1_EE02", 1), nullptr) << "ignored";
  tick += 1;
  EXPECT_EQ(Super(31, Files(Song(L"b", L"EE02"))), S_OK);
  EXPECT_NE(mgr->FindSongInGroup(L"1_EE02", 1), nullptr);
}

}  // namespace
