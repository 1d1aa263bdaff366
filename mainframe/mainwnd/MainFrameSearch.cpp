// The main window's online song search: the search and suggestion requests, their answers and
// the commands on search results.
#include <algorithm>
#include <cwchar>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "OnlineRequests.h"
#include "OptionIni.h"
#include "SearchHistory.h"
#include "UsageReport.h"
#include "duilib/UIContainer.h"
#include "tools/Tools.h"
#include "win32/Strings.h"

namespace {

// The history keeps at most 8 keywords, newest first; tips are cut to 5; tab 4 of "righttabs" is
// the search-result page.
constexpr size_t kMaxSearchHistory = 8;
constexpr size_t kMaxSearchTips = 5;
constexpr int kSearchResultTab = 4;

// Strips spaces, tabs, CR and LF at both ends; "  abc \n" gives "abc", and text made only of these
// gives an empty string.
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// The search and tips requests go to the host held in the app settings, or the default when none
// is stored.
std::wstring SearchServiceHost() { return GetAppSetting(kServiceHostKey, kServiceHostDefault); }

}  // namespace

// The suffix goes only on the text sent to the service; history and the page map stay keyed by the
// bare keyword.
std::wstring CMainFrameWnd::KeywordAsSent(const std::wstring& keyword) {
  return IsOptionSelected(L"btnOnlyMelody") ? keyword + kOnlyMelodySuffix : keyword;
}

// The context carries the bare keyword as its key and the page number as text, which
// OnSearchMusicResult reads back to place the answer.
void CMainFrameWnd::StartSearchPage(const std::wstring& keyword, int page) {
  const std::wstring sent = KeywordAsSent(keyword);
  StartRequest(SearchMusicUrl(SearchServiceHost(), sent, page),
               std::make_unique<HttpRequestContext>(keyword, std::to_wstring(page), kReqSearchMusic,
                                                    L"", true));
  ShowBrowsers(false, false);
}

// ReportSearch runs even for an empty keyword; a search that repeats the shown keyword with the
// same only-melody state while the result tab is open sends nothing.
void CMainFrameWnd::SearchMusic(CString keywordText, int page) {
  ReportSearch();
  const std::wstring keyword = Trimmed(keywordText.GetString());
  if (keyword.empty()) return;
  const bool onlyMelody = IsOptionSelected(L"btnOnlyMelody");
  auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(m_pm.FindControl(L"righttabs"));
  if (tabs != nullptr && tabs->GetCurSel() == kSearchResultTab && keyword == m_lastKeyword &&
      onlyMelody == m_bOnlyMelody)
    return;
  m_bOnlyMelody = onlyMelody;
  // Clearing the page map makes the coming answer show as a first page rather than be appended.
  m_keywordPages.clear();
  m_lastKeyword = keyword;
  // Removing before inserting keeps each keyword once and moves a repeated one to the front; the
  // resize then drops the oldest beyond 8.
  m_searchHistory.erase(std::remove(m_searchHistory.begin(), m_searchHistory.end(), keyword),
                        m_searchHistory.end());
  m_searchHistory.insert(m_searchHistory.begin(), keyword);
  if (m_searchHistory.size() > kMaxSearchHistory) m_searchHistory.resize(kMaxSearchHistory);
  SaveSearchHistoryOption(m_searchHistory);
  StartSearchPage(keyword, page);
  ReportSearchStat(KeywordAsSent(keyword));
}

// The map's sign tells the state: a positive value is a page that was requested and has not come
// back, a negative one is the last page that arrived.
void CMainFrameWnd::SearchMusicNextPage() {
  const std::wstring keyword = m_lastKeyword;
  int page = 1;
  auto found = m_keywordPages.find(keyword);
  // No entry means only the first page has arrived, so page 2 is asked for.
  if (found == m_keywordPages.end()) {
    page = 2;
    m_keywordPages[keyword] = 2;
  } else if (found->second > 0) {
    return;  // that page is still on its way
  } else if (found->second < 0) {
    page = -found->second + 1;
    found->second = page;
  }
  Log(LOG_INFO, L"SearchMusicForNextPage key:%s,page:%d", KeywordAsSent(keyword).c_str(), page);
  StartSearchPage(keyword, page);
}

void CMainFrameWnd::SaveSearchHistory(const CString& query) {
  // A file that cannot be written loses the history, not the search.
  if (!::SaveSearchHistory(SearchHistoryPath(), query.GetString()))
    Log(LOG_WARNING, L"search history not written:%s", SearchHistoryPath().c_str());
}

void CMainFrameWnd::SearchMore() { SearchMusicNextPage(); }

// The search bar's query number travels with the request and is handed back to ShowTips with the
// tips.
void CMainFrameWnd::SearchMusicTip(CString text) {
  auto context = std::make_unique<HttpRequestContext>(L"", L"", kReqSearchTips, L"", true);
  context->TipsQuery = m_searchBar.GetQueryNumber();
  StartRequest(SearchTipsUrl(SearchServiceHost(), text.GetString()), std::move(context));
}

void CMainFrameWnd::RequestSearchTips(const CString& keyword) { SearchMusicTip(keyword); }

void CMainFrameWnd::OnSearchMusicResult(const HttpRequestContext& context) {
  std::vector<SearchResultInfo> rows;
  std::string error;
  // A request with no reply buffer is parsed as an empty answer; an answer that fails to parse
  // changes nothing.
  if (!ParseSearchAnswer(context.ReplyBuffer ? *context.ReplyBuffer : std::string(), rows, error)) {
    Log(LOG_ERROR, "search music error:%s", error.c_str());
    return;
  }
  // A full page suggests that more pages may follow.
  const bool hasMore = rows.size() >= static_cast<size_t>(kSearchPageSize);
  auto entry = m_keywordPages.find(context.Key);
  // An entry exists only for a keyword that SearchMusicNextPage has asked more pages of; its page,
  // for example "4", is stored as -4 to mark it arrived.
  if (entry != m_keywordPages.end()) {
    entry->second = -static_cast<int>(std::wcstol(context.Param.c_str(), nullptr, 10));
    m_mgrSearchPage.AppendPage(rows, hasMore);
  } else {
    m_mgrSearchPage.ShowFirstPage(rows, hasMore);
  }
}

void CMainFrameWnd::OnSearchTipsResult(const HttpRequestContext& context) {
  Log(LOG_INFO, "search tip result come");
  int status = 0;
  std::vector<std::wstring> tips;
  std::string error;
  if (!ParseSearchTips(context.ReplyBuffer ? *context.ReplyBuffer : std::string(), status, tips,
                       kMaxSearchTips, error)) {
    Log(LOG_ERROR, "search music tip error:%s", error.c_str());
    return;
  }
  // A tips answer that parses but has a status other than 1 shows no tips.
  if (status != 1) {
    Log(LOG_WARNING, "search music tip fail");
    return;
  }
  m_searchBar.ShowTips(tips, context.TipsQuery);
  Log(LOG_INFO, "search tip.drop down");
}

// The song goes into the open group, or group key 1 when none is open.
SongItemInfo CMainFrameWnd::SongOfSearchResult(const SearchResultInfo& result) {
  const CSongGroup* open = m_mgrSongList.GetCurrentGroup();
  return SongFromSearchResult(result, open != nullptr ? open->GetKey() : 1, GetBufferFolder());
}

// Returns null when the list does not add the song; otherwise it plays the entry and expands the
// group it landed in.
CSongListItem* CMainFrameWnd::AddAndPlaySearchResult(const SearchResultInfo& result) {
  CSongListItem* entry = m_mgrSongList.AddSong(SongOfSearchResult(result));
  if (entry == nullptr) return nullptr;
  m_mgrSongList.PlaySong(entry, true);
  if (CSongGroup* group = m_mgrSongList.GetGroupByKey(entry->GetInfo().GroupKey))
    m_mgrSongList.ExpandGroup(group, true);
  return entry;
}

// Asks for the song's address under kReqSongUrlAdd once the list has taken it.
CSongListItem* CMainFrameWnd::AddSearchResultToList(const SearchResultInfo& result) {
  const SongItemInfo song = SongOfSearchResult(result);
  CSongListItem* entry = m_mgrSongList.AddSong(song);
  if (entry == nullptr) return nullptr;
  RequestSongUrl(song.MusicFileHash, song.GetDataKey(), kReqSongUrlAdd, true);
  return entry;
}

CSongListItem* CMainFrameWnd::DownloadSearchResult(const SearchResultInfo& result) {
  return DownloadSongRecord(SongOfSearchResult(result));
}

// Only the first selected result is played; the rest are only added.
void CMainFrameWnd::PlaySearchResults() {
  const std::vector<SearchResultInfo> results = m_mgrSearchPage.GetSelectedResults();
  for (size_t i = 0; i < results.size(); ++i) {
    if (i == 0)
      AddAndPlaySearchResult(results[i]);
    else
      AddSearchResultToList(results[i]);
  }
}

void CMainFrameWnd::ApplyToSelectedResults(bool download) {
  const std::vector<SearchResultInfo> results = m_mgrSearchPage.GetSelectedResults();
  CSongListItem* first = nullptr;
  for (size_t i = 0; i < results.size(); ++i) {
    CSongListItem* entry =
        download ? DownloadSearchResult(results[i]) : AddSearchResultToList(results[i]);
    // Only the first result's own entry is selected, never a later one in its place.
    if (i == 0) first = entry;
  }
  // Nothing is selected when the first result gave no entry.
  if (first != nullptr) m_mgrSongList.SelectSong(first, true);
}

void CMainFrameWnd::AddSearchResults() { ApplyToSelectedResults(false); }

void CMainFrameWnd::DownloadSearchResults() { ApplyToSelectedResults(true); }

// Searches the singer from the result menu at page 1; an empty name does nothing.
void CMainFrameWnd::SearchSinger() {
  const std::wstring singer = m_mgrSearchPage.GetMenuSinger();
  if (!singer.empty()) SearchMusic(CString(singer.c_str()), 1);
}

void CMainFrameWnd::SearchSongName() {
  const std::wstring name = m_mgrSearchPage.GetMenuSongName();
  if (!name.empty()) SearchMusic(CString(name.c_str()), 1);
}
