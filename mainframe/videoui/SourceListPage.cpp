/*
 * Keeps the page's paths and its tiles in step by index: m_paths[i] belongs to the tile at index i
 * of the tile container. m_keys refuses a path already listed, and m_selection mirrors which tile
 * options are selected as their notifications arrive. Lists are saved to and read from a text file
 * of one path per line in the app data folder. A failed save keeps the file's name so it can be
 * written again later. The free functions give the file name, the tile caption and a folder scan
 * by extension.
 */
#include "SourceListPage.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <list>
#include <system_error>

#include "DesktopInput.h"
#include "ShellFunctions.h"
#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;
using namespace DuiLib;

namespace {

// Equal length is checked first, then each pair of characters is compared upper-cased: ".MP4"
// matches ".mp4", while ".mp" never matches ".mp4".
bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

}  // namespace

std::wstring FileNameOfPath(const std::wstring& path) {
  // Either separator counts. "C:\v\a.mp4" gives "a.mp4", a path with no separator is returned
  // whole, and one ending in a separator gives an empty name.
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ShortTileCaption(const std::wstring& name, size_t limit) {
  // With limit 12, a 15-character name becomes its first 9 characters plus "..", 11 in all; a name
  // of 12 or fewer characters is kept as it is.
  return name.size() > limit ? name.substr(0, 9) + L".." : name;
}

std::vector<std::wstring> ScanSourceFolder(const std::wstring& folder,
                                           const std::vector<std::wstring>& extensions) {
  std::vector<std::wstring> found;
  std::wstring base = folder;
  // Names are appended to this base, so every returned path is the folder, a '/' unless it already
  // ends with one, and the file name; an empty folder becomes "/".
  if (base.empty() || base.back() != L'/') base += L'/';
  std::error_code error;
  fs::directory_iterator it(win32::ToPath(base), error);
  // A folder that cannot be opened yields an empty list rather than an error.
  if (error) return found;
  for (const fs::directory_entry& entry : it) {
    std::error_code typeError;
    // An entry whose type cannot be read reports false here and goes on to the extension test.
    if (entry.is_directory(typeError)) continue;
    // The name is the file's own: only the comparison ignores case.
    const std::wstring name = win32::FromPath(entry.path().filename());
    // The extension starts at the last dot: "clip.final.mp4" gives ".mp4", and a name without a
    // dot is skipped, so the given extensions must include the dot.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) continue;
    const std::wstring extension = name.substr(dot);
    if (std::any_of(extensions.begin(), extensions.end(),
                    [&](const std::wstring& e) { return SameNoCase(e, extension); }))
      found.push_back(base + name);
  }
  return found;
}

CSourceListPage::CSourceListPage(HWND* ownerWindow, VideoSource** videoSource,
                                 const wchar_t* listName, const wchar_t* tipName)
    : CMgrPageBase(ownerWindow, videoSource), m_listName(listName), m_tipName(tipName) {}

CContainerUI* CSourceListPage::GetTileList() const {
  // The container is looked up by name on each call; before a paint manager is attached there is
  // no list.
  if (m_pPaintManager == nullptr) return nullptr;
  CControlUI* list = m_pPaintManager->FindControl(m_listName);
  return list != nullptr ? static_cast<CContainerUI*>(list->GetInterface(L"Container")) : nullptr;
}

int CSourceListPage::TileIndexOf(CControlUI* option) const {
  CContainerUI* list = GetTileList();
  if (list == nullptr || option == nullptr || option->GetParent() == nullptr) return -1;
  // Options sit one level below the list, inside their tile, so the index is that of the option's
  // parent.
  return list->GetItemIndex(option->GetParent());
}

COptionUI* CSourceListPage::OptionAt(int index) const {
  CContainerUI* list = GetTileList();
  if (list == nullptr || index < 0 || index >= list->GetCount()) return nullptr;
  // Each tile's first child is taken as its option; an empty tile or a first child that is not an
  // option yields null.
  auto* tile = static_cast<CContainerUI*>(list->GetItemAt(index)->GetInterface(L"Container"));
  if (tile == nullptr || tile->GetCount() == 0) return nullptr;
  return static_cast<COptionUI*>(tile->GetItemAt(0)->GetInterface(L"Option"));
}

void CSourceListPage::ShowTip(bool show) {
  // m_bTipShown starts true, so showing the tip on a fresh page changes nothing; the flag is
  // updated even when no paint manager can apply it yet.
  if (m_bTipShown == show) return;
  m_bTipShown = show;
  if (m_pPaintManager == nullptr) return;
  if (CControlUI* tip = m_pPaintManager->FindControl(m_tipName)) tip->SetVisible(show);
}

void CSourceListPage::ClearList() {
  // The selection holds pointers to options that RemoveAll destroys, so it is emptied first.
  m_selection.clear();
  if (CContainerUI* list = GetTileList()) list->RemoveAll();
  m_keys.Clear();
  m_paths.clear();
  ShowTip(true);
}

bool CSourceListPage::TakeNewFile(const std::wstring& path) {
  if (!m_keys.Insert(path)) return false;
  std::error_code error;
  return fs::is_regular_file(win32::ToPath(path), error);
}

void CSourceListPage::RemoveAt(int index) {
  if (index < 0 || index >= static_cast<int>(m_paths.size())) return;
  // Freeing the key lets the same path be added again later.
  m_keys.Erase(m_paths[static_cast<size_t>(index)]);
  m_paths.erase(m_paths.begin() + index);
  // The option is read before its tile goes, while the index still names it, and leaves the
  // selection so no pointer to it remains.
  if (COptionUI* option = OptionAt(index)) m_selection.erase(option);
  if (CContainerUI* list = GetTileList()) list->RemoveAt(index);
}

bool CSourceListPage::WriteList(const std::wstring& fileName) const {
  // The paths are copied into a list because that is the form WriteTextLines takes.
  const std::list<std::wstring> lines(m_paths.begin(), m_paths.end());
  return WriteTextLines(GetAppDataFolder() + L"/" + fileName, lines);
}

void CSourceListPage::SaveList(const std::wstring& fileName) {
  if (WriteList(fileName)) {
    m_unsavedFile.clear();
    return;
  }
  m_unsavedFile = fileName;
  // The owner window is told with the thread's last error code.
  ShowListNotSaved(GetOwnerWindow(), GetLastError());
}

void CSourceListPage::SaveUnsavedList() {
  // Nothing is written when the last save succeeded; a failed retry keeps the name for another
  // try.
  if (!m_unsavedFile.empty() && WriteList(m_unsavedFile)) m_unsavedFile.clear();
}

bool CSourceListPage::ReadList(const std::wstring& fileName,
                               std::vector<std::wstring>& paths) const {
  std::list<std::wstring> lines;
  if (!ReadTextLines(GetAppDataFolder() + L"/" + fileName, lines)) return false;
  // paths is replaced only when reading succeeds; on failure it is left as it was.
  paths.assign(lines.begin(), lines.end());
  return true;
}

void CSourceListPage::OnItemSelectChanged(TNotifyUI& msg) {
  auto* option = msg.pSender != nullptr
                     ? static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"))
                     : nullptr;
  if (option == nullptr) return;
  // The set follows each option's own state, so a deselection made by SelectOnly removes the
  // option here too.
  if (option->IsSelected())
    m_selection.insert(option);
  else
    m_selection.erase(option);
}

void CSourceListPage::OnItemSingleSelect(TNotifyUI& msg) {
  auto* option = msg.pSender != nullptr
                     ? static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"))
                     : nullptr;
  if (option != nullptr) SelectOnly(option, IsControlKeyHeld());
}

void CSourceListPage::SelectOnly(COptionUI* clicked, bool addToSelection) {
  if (!addToSelection) {
    // Each deselection comes back through OnItemSelectChanged: walk a copy.
    const std::set<COptionUI*> selected = m_selection;
    for (COptionUI* option : selected) option->Selected(false);
  }
  // With Ctrl held the earlier selection stays and the clicked option joins it; selecting an
  // already selected option changes nothing in the set.
  clicked->Selected(true);
}
