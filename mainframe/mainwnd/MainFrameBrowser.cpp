// The music-library and accompaniment browsers: their creation and teardown, the clicks of
// the old library page and the patches applied to the service's pages after they load.
#include <cwctype>

#include "AudioManager.h"
#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "WindowHelpers.h"
#include "tools/Tools.h"
#include "win32/Strings.h"

namespace {

// Child-window identifiers passed to Create for the music-library and the accompaniment control
// respectively.
constexpr UINT kMusicLibBrowserId = 22136;
constexpr UINT kAccompanyBrowserId = 22137;
// Path of the accompaniment browser's start page, joined to the accompaniment host setting in
// CreateBrowsers.
const wchar_t kAccompanyFirstPage[] = L"/static/default.htm";

// Lower-cases each wide character with towlower, so page addresses and tag names compare without
// regard to case; the copy taken by value is changed and returned.
std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Strips spaces, tabs and line breaks from both ends; empty or all-blank text gives an empty
// string. Example: L"  MV\r\n" has its first non-blank at 2 and its last at 3, so substr(2, 2)
// gives L"MV".
std::wstring Trim(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Hides an element by setting its CSS display to none; an element without a style object is left
// as it is.
void Hide(const CHtmlElement& element) {
  if (const auto style = GetElementStyle(element)) style->put_display(L"none");
}

// Host parts alone (empty path) of the two service settings, used for the trusted-host list and
// for the domain matched in OnDocumentComplete.
std::wstring MusicLibHost() { return SettingHostUrl(kMusicLibHostKey, kLocalServiceHost, L""); }
std::wstring AccompanyHost() { return SettingHostUrl(kAccompanyHostKey, kLocalServiceHost, L""); }

}  // namespace

// Full music-library address for a path, with the local service host passed as the default to the
// setting lookup.
std::wstring MusicLibUrl(const wchar_t* path) {
  return SettingHostUrl(kMusicLibHostKey, kLocalServiceHost, path);
}

// Places both views right of a 350-pixel left column and 25 pixels above the client bottom,
// sharing one scripting object and one trusted-host list; only the accompaniment view gets a first
// page here. Example: a client of 0,0,1000,700 gives the music-library view 350,159,999,675 and
// the accompaniment view 350,129,999,675.
void CMainFrameWnd::CreateBrowsers() {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const std::vector<std::wstring> trusted = {browser::UrlAuthority(MusicLibHost()),
                                             browser::UrlAuthority(AccompanyHost())};
  // One scripting object is the external of both views; DestroyBrowsers releases it only after
  // both views are gone.
  m_pClientCall = new ClientCall(this);
  auto make = [&](int top, UINT id) {
    auto browser = std::make_unique<CHtmlBrowserCtrl>();
    const RECT rc{client.left + 350, client.top + top, client.right - 1, client.bottom - 25};
    browser->Create(WS_CHILD, rc, m_hWnd, id);
    browser->InitCtrl();
    browser->SetBrowserEventHandler(this);
    browser->SetExternal(m_pClientCall);
    browser->SetTrustedHosts(trusted);
    browser->put_Silent(true);
    return browser;
  };
  // The owning pointers keep the controls alive; the raw pointers are what the rest of the window
  // tests against null.
  m_ownedMusicLibBrowser = make(159, kMusicLibBrowserId);
  m_pMusicLibBrowser = m_ownedMusicLibBrowser.get();
  m_ownedAccompanyBrowser = make(129, kAccompanyBrowserId);
  m_pAccompanyBrowser = m_ownedAccompanyBrowser.get();
  m_pAccompanyBrowser->Navigate(
      SettingHostUrl(kAccompanyHostKey, kLocalServiceHost, kAccompanyFirstPage));
  UpdateDevInfo();
}

// Each raw pointer is cleared only while it still points at the owned control, so a pointer set
// elsewhere is left untouched.
void CMainFrameWnd::DestroyBrowsers() {
  if (m_pMusicLibBrowser == m_ownedMusicLibBrowser.get()) m_pMusicLibBrowser = nullptr;
  if (m_pAccompanyBrowser == m_ownedAccompanyBrowser.get()) m_pAccompanyBrowser = nullptr;
  // The views go first: a page must not call the scripting object after it is released.
  m_ownedMusicLibBrowser.reset();
  m_ownedAccompanyBrowser.reset();
  // The window's reference from new is dropped and the pointer cleared, so a second call does
  // nothing here.
  if (m_pClientCall != nullptr) {
    m_pClientCall->Release();
    m_pClientCall = nullptr;
  }
}

void CMainFrameWnd::HtmlBrowserGoBack(CHtmlBrowserCtrl* browser) {
  if (browser != nullptr) browser->GoBack();
}

void CMainFrameWnd::HtmlBrowserRefresh(CHtmlBrowserCtrl* browser) {
  if (browser != nullptr) browser->Refresh();
}

// The three add buttons queue the matching song1 to song3 block of the music-library page into the
// song list (btnAdd2 reads song2); the play button starts the path in songPath under the current
// play id. Always returns 1.
int CMainFrameWnd::OnDocumentClick(IHTMLEventObj* event) {
  if (event == nullptr) return 1;
  const std::wstring id = event->get_srcElement().get_id();
  const wchar_t* adds[] = {L"btnAdd1", L"btnAdd2", L"btnAdd3"};
  for (int i = 0; i < 3; ++i) {
    if (id != adds[i] || m_pMusicLibBrowser == nullptr) continue;
    // Whichever browser was clicked, the song comes from the music-library page.
    const auto block = m_pMusicLibBrowser->GetElementById(L"song" + std::to_wstring(i + 1));
    // The page shows no such song (another page, or not loaded yet): there is nothing to add.
    if (!block) continue;
    // The block's text is the file name; URLs and hash come from its attributes, and the song
    // joins the default group.
    SongItemInfo song;
    song.FileName = block->get_innerText();
    song.Url = block->getAttribute(L"mp3Url");
    song.LyricUrl = block->getAttribute(L"lyricUrl");
    song.MusicFileHash = block->getAttribute(L"value");
    song.GroupKey = CMgrSongList::kDefaultGroupKey;
    song.SetDerivedNames(GetBufferFolder());
    // A library song is known by its hash, as the system code page carries it.
    song.SourceFileName =
        win32::FromCodePage(CP_ACP, win32::ToCodePage(CP_ACP, song.MusicFileHash));
    m_mgrSongList.AddSong(song);
  }
  // A missing songPath element plays an empty path.
  if (id == L"btnPlay" && m_pMusicLibBrowser != nullptr) {
    const auto path = m_pMusicLibBrowser->GetElementById(L"songPath");
    CAudioManager::PlayFileMusicStart(path ? path->getAttribute(L"value") : L"", m_nCurPlayId);
  }
  return 1;
}

// After each load the lower-cased address is matched against three music-library pages, each of
// which has video parts hidden: mv blocks on the home page get zero height, the singer index hides
// the link with the given text, and singer home pages hide leading MV links and sng_mv smv2
// blocks. Other addresses are only logged.
void CMainFrameWnd::OnDocumentComplete(const wchar_t* address) {
  const std::wstring url = Lower(address != nullptr ? address : L"");
  Log(LOG_INFO, L"browser doc complete:%s", url.c_str());
  if (m_pMusicLibBrowser == nullptr) return;
  const std::wstring domain = browser::UrlAuthority(MusicLibHost());
  // The home page must match exactly; the singer pages match by substring under the library's
  // authority, so query strings and deeper paths still count.
  if (url == Lower(MusicLibUrl(kMusicLibHome))) {
    for (const auto& element : m_pMusicLibBrowser->GetAll())
      if (Lower(element.get_tagName()) == L"div" && element.get_className() == L"mv")
        if (const auto style = GetElementStyle(element)) style->put_height(L"0");
  } else if (url.find(domain + L"/n8/singer/index/") != std::wstring::npos) {
    if (const auto join = FindElementByTagAndInnerHtml(m_pMusicLibBrowser, L"A", L"音乐人加入"))
      Hide(*join);
  } else if (url.find(domain + L"/n8/singer/home") != std::wstring::npos) {
    // Only the first child of each list item is checked, and only an anchor whose trimmed inner
    // HTML is exactly MV is hidden.
    for (const auto& item : GetElementsByTagName(m_pMusicLibBrowser, L"li")) {
      const auto children = item.get_children();
      if (children.empty()) continue;
      const auto& first = children.front();
      if (Lower(first.get_tagName()) == L"a" && Trim(GetElementInnerHtml(first)) == L"MV")
        Hide(first);
    }
    for (const auto& element : GetElementsByTagName(m_pMusicLibBrowser, L"div"))
      if (element.get_className() == L"sng_mv smv2") Hide(element);
  }
}

void CMainFrameWnd::DownloadPageSong(const SongItemInfo& song) { DownloadSongRecord(song); }
