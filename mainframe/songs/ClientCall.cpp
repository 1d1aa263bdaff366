// Page commands into the song lists. The page is outside input: every JSON member is
// type-checked, and an entry of the wrong shape gives no record instead of ending the program.
#include "ClientCall.h"

#include <json/json.h>

#include <cstdlib>
#include <vector>

#include "jsontext/JsonText.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Time.h"

namespace {

// Replaceable clock for the double-click guard; SetTickSource swaps it and clears the stored tick,
// so a time taken from the old clock is never compared with the new one.
std::function<DWORD()> g_ticks = [] { return GetTickCount(); };
// Tick of the last command 30 or 36, or 0 for none yet. It is taken before the JSON is checked, so
// a failed add still arms the guard.
DWORD g_lastAddTick = 0;  // process-wide, never reset by a call

// A missing or null member counts as success and leaves out untouched. Any type other than a
// string fails, and the caller then skips the whole entry.
bool Text(const Json::Value& object, const char* key, std::wstring& out) {
  const Json::Value& v = object[key];
  if (v.isNull()) return true;  // missing: empty
  if (!v.isString()) return false;
  out = win32::FromUtf8(v.asString());
  return true;
}

// Only string members are read, and atoi turns a non-numeric string into 0. For example "240"
// gives 240 and "abc" gives 0, while a JSON number 240 fails the string check.
bool Number(const Json::Value& object, const char* key, int& out) {
  std::wstring text;
  if (!Text(object, key, text)) return false;
  out = std::atoi(win32::ToUtf8(text).c_str());
  return true;
}

}  // namespace

void ClientCall::SetTickSource(std::function<DWORD()> ticks) {
  g_ticks = std::move(ticks);
  g_lastAddTick = 0;
}

// Only IUnknown and IDispatch are answered, both with the same pointer. The AddRef on success is
// the reference the caller must later Release.
HRESULT ClientCall::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_NOINTERFACE;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

ULONG ClientCall::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

// The object deletes itself when the count reaches zero. m_refs starts at 1, so the creator holds
// the first reference.
ULONG ClientCall::Release() {
  const LONG left = InterlockedDecrement(&m_refs);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT ClientCall::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (count > 0 && names != nullptr && names[0] != nullptr && ids != nullptr &&
      std::wstring(names[0]) == L"SuperCall")
    ids[0] = kDispSuperCall;
  return S_OK;
}

HRESULT ClientCall::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO*, UINT* argumentError) {
  // DISPPARAMS lists arguments last-first, so rgvarg[1] is the script's first argument (the
  // command) and rgvarg[0] its second (the JSON).
  if (id != kDispSuperCall || params == nullptr || params->cArgs != 2) return S_OK;
  const VARIANT& cmd = params->rgvarg[1];
  const VARIANT& json = params->rgvarg[0];
  if (cmd.vt != VT_I4) {
    if (argumentError != nullptr) *argumentError = 1;
    return DISP_E_TYPEMISMATCH;
  }
  const int command = cmd.lVal;
  // Command 21 needs no JSON and always answers 1 as a 32-bit integer.
  if (command == 21) {
    if (result != nullptr) {
      VariantClear(result);
      result->vt = VT_I4;
      result->lVal = 1;
    }
    return S_OK;
  }
  // Only 30, 31, 32, 34, 35, 36, 37 and 39 get past here. Every other number is ignored but still
  // reports success to the page.
  if (command < 30 || command > 39 || command == 33 || command == 38) return S_OK;
  if (json.vt != VT_BSTR) {
    if (argumentError != nullptr) *argumentError = 0;
    return DISP_E_TYPEMISMATCH;
  }
  return SongCommand(command, json.bstrVal != nullptr ? json.bstrVal : L"");
}

HRESULT ClientCall::SongCommand(int command, const std::wstring& text) {
  // The subtraction is unsigned, so it stays right across a tick wrap. For example, an add at 5000
  // followed by 31 at 5600 gives 600, which is under 1000, so the 31 is dropped.
  const DWORD now = g_ticks();
  if (command == 30 || command == 36) {
    g_lastAddTick = now;
  } else if (command == 31 && g_lastAddTick != 0 && now - g_lastAddTick < 1000) {
    return S_FALSE;
  }

  Json::Value root;
  if (!ParseJsonText(win32::ToUtf8(text), root, nullptr, true)) return S_FALSE;
  // S_FALSE means nothing was done: bad JSON, no object, or no non-empty "Files" array.
  if (!root.isObject() || !root["Files"].isArray() || root["Files"].empty()) return S_FALSE;

  CMgrSongList& lists = m_host->GetSongListManager();
  std::wstring className;
  // A non-string "ClassName" is treated as absent, so the songs go to the current group instead.
  if (!Text(root, "ClassName", className)) className.clear();
  CSongGroup* group =
      className.empty() ? lists.GetCurrentGroup() : lists.GetOrCreateGroup(className);
  if (group == nullptr) return S_FALSE;

  const std::wstring bufferDir = m_host->GetSongBufferFolder();
  std::vector<SongItemInfo> records;
  for (const Json::Value& entry : root["Files"]) {
    if (!entry.isObject()) continue;
    SongItemInfo song;
    // One member of the wrong type drops that entry alone; the remaining entries are still read.
    if (!Text(entry, "filename", song.FileName) || !Text(entry, "hash", song.MusicFileHash) ||
        !Number(entry, "duration", song.Duration) || !Number(entry, "size", song.FileSize) ||
        !Number(entry, "bitrate", song.Bitrate))
      continue;
    song.GroupKey = group->GetKey();
    song.SetDerivedNames(bufferDir);
    records.push_back(std::move(song));
  }
  if (records.empty()) return S_FALSE;

  // Only the first valid record is selected or played; the others are only added or downloaded.
  const SongItemInfo& first = records.front();
  // 32 and 36 add, expand and select. 31 and 34 add, play and then expand.
  if (command == 32 || command == 36) {
    for (const auto& song : records) lists.AddSong(song);
    lists.ExpandGroup(group, true);
    if (CSongListItem* entry = lists.FindSongInGroup(first.GetDataKey(), first.GroupKey))
      lists.SelectSong(entry, true);
  } else if (command == 31 || command == 34) {
    for (const auto& song : records) lists.AddSong(song);
    if (CSongListItem* entry = lists.FindSongInGroup(first.GetDataKey(), first.GroupKey))
      lists.PlaySong(entry, true);
    lists.ExpandGroup(group, true);
  } else {  // 30, 35, 37, 39: download
    // The host decides per record whether to add and download. The list entry is then looked up
    // again because the host may have left an existing one in place.
    for (const auto& song : records) m_host->DownloadPageSong(song);
    if (CSongListItem* entry = lists.FindSongInGroup(first.GetDataKey(), first.GroupKey)) {
      lists.ExpandGroup(entry->GetGroup(), true);
      lists.SelectSong(entry, true);
      // Only 35 and 37 play after downloading; 30 and 39 only select.
      if (command == 35 || command == 37) lists.PlaySong(entry, true);
    }
  }
  return S_OK;
}

std::wstring GetElementInnerHtml(const CHtmlElement& element) { return element.get_innerHTML(); }

std::vector<CHtmlElement> GetElementsByTagName(CHtmlBrowserCtrl* document,
                                               const std::wstring& tag) {
  if (document == nullptr) return {};
  return document->GetElementsByTagName(tag);
}

std::optional<CHtmlElement> FindElementByTagAndInnerHtml(CHtmlBrowserCtrl* document,
                                                         const std::wstring& tag,
                                                         const std::wstring& innerHtml) {
  // The inner HTML must match exactly, and the first element in document order wins. A null
  // document yields an empty list and therefore nullopt.
  for (const auto& element : GetElementsByTagName(document, tag))
    if (GetElementInnerHtml(element) == innerHtml) return element;
  return std::nullopt;
}
