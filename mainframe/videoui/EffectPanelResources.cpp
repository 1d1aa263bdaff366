// The pendant and light pages: downloadable decorations listed from the per-user data folder,
// applied by name, and restored when the synchronisation reports its totals.
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include "EffectInfoIni.h"
#include "MgrEffectPanel.h"
#include "PanelControls.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "tools/Tools.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

// Describes one downloadable kind, so pendants and lights share the list, start, stop and restore
// code. light selects the light map, flag and source calls.
struct CMgrEffectPanel::ResKind {
  const wchar_t* folder;  // under the data folder
  const wchar_t* list;
  const wchar_t* prefix;
  // The in-use key records whether the kind is on. The chosen name itself is kept under
  // Effect_Context in section Video_Effect_Info_<slotKind> (see GetSaved).
  const wchar_t* inUseSection;
  const wchar_t* inUseKey;
  int slotKind;
  // The usage report id passed to ReportFuncStat on every start.
  int report;
  bool light;
};

const CMgrEffectPanel::ResKind CMgrEffectPanel::kPendantKind{L"/effect/denpant/",
                                                             L"layoutPendantEffectList",
                                                             L"pendant_effect_name_",
                                                             L"Pendant_Info",
                                                             L"Pendant_be_Used",
                                                             kEffectPendant,
                                                             1360,
                                                             false};
const CMgrEffectPanel::ResKind CMgrEffectPanel::kLightKind{L"/effect/light/",
                                                           L"layoutLightEffectList",
                                                           L"light_effect_name_",
                                                           L"Light_Info",
                                                           L"Light_be_Used",
                                                           kEffectLight,
                                                           1361,
                                                           true};

namespace {

std::wstring UpToLastDot(const std::wstring& path) {
  const auto dot = path.rfind(L'.');
  return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring FileNameOf(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::wstring> ListJpgFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  std::error_code ec;
  // Errors end the walk: a missing folder gives an empty list, and an error midway keeps the names
  // found so far.
  for (fs::directory_iterator it(win32::ToPath(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code statusError;
    // A status error counts as not a regular file, so the entry is skipped.
    if (!fs::is_regular_file(it->status(statusError))) continue;
    const std::wstring name = win32::FromPath(it->path().filename());
    // The extension test ignores case, so "A.JPG" is listed.
    if (name.size() < 4) continue;
    std::wstring extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    if (extension == L".jpg") names.push_back(name);
  }
  // Names are sorted by plain wchar_t comparison, so the order repeats between runs and the
  // beautify indexes tied to it stay fixed.
  std::sort(names.begin(), names.end());
  return names;
}

void CMgrEffectPanel::AddPictureItem(DuiLib::CContainerUI* list, const std::wstring& picture,
                                     const std::wstring& optionName, const std::wstring& toolTip,
                                     const std::wstring& caption) {
  // Once added, the item and its children belong to the list; with no list the item is deleted
  // here.
  auto* option = new DuiLib::COptionUI;
  option->SetToolTip(toolTip.c_str());
  option->SetBkImage(picture.c_str());
  option->SetHotImage(L"mask_hot.png");
  option->SetSelectedImage(L"mask_sel.png");
  option->SetSelectedHotImage(L"mask_selhot.png");
  option->SetFixedWidth(75);
  option->SetFixedHeight(75);
  option->SetPadding(RECT{8, 10, 0, 0});
  option->SetName(optionName.c_str());
  option->Selected(false);
  auto* text = new DuiLib::CTextUI;
  text->SetText(caption.c_str());
  text->SetFixedWidth(88);
  text->SetAttribute(L"align", L"center");
  text->SetFont(5);
  text->SetTextPadding(RECT{4, 4, 4, 4});
  text->SetTextColor(0xff83817b);
  auto* item = new DuiLib::CVerticalLayoutUI;
  item->SetFixedWidth(88);
  item->SetFixedHeight(123);
  item->Add(option);
  item->Add(text);
  if (list != nullptr)
    list->Add(item);
  else
    delete item;
}

void CMgrEffectPanel::AddEffectItem(DuiLib::CContainerUI* list, const std::wstring& picture,
                                    const wchar_t* prefix) {
  // The option name is the prefix plus the resource name, the form that OnResourceClick and
  // SetEffectOptionSelected look up.
  const std::wstring name = ResourceDownloadCenter::ResourceNameOf(FileNameOf(picture));
  AddPictureItem(list, picture, prefix + name, name, name);
}

// Opening for reading is the existence test, so an unreadable file also counts as missing and is
// logged.
bool CMgrEffectPanel::FileExists(const std::wstring& path) {
  std::ifstream in(win32::ToPath(path), std::ios::binary);
  if (in) return true;
  Log(LOG_WARNING, L"File is not Exist:%s", FileNameOf(path).c_str());
  return false;
}

bool CMgrEffectPanel::SetEffectOptionSelected(const wchar_t* prefix, const std::wstring& name,
                                              bool selected) {
  // Gives false when no control has that name.
  DuiLib::COptionUI* option = panelui::Option(m_pm, (prefix + name).c_str());
  if (option == nullptr) return false;
  option->Selected(selected);
  return true;
}

std::map<std::wstring, std::wstring>& CMgrEffectPanel::MapOf(const ResKind& kind) {
  // Returns references so that callers update the panel's own map and flag.
  return kind.light ? m_lightMap : m_pendantMap;
}

bool& CMgrEffectPanel::FlagOf(const ResKind& kind) {
  return kind.light ? m_bLightOn : m_bPendantOn;
}

bool CMgrEffectPanel::GetSaved(const ResKind& kind, std::wstring& name) {
  // The buffer holds at most 259 characters; a read of 0 means there is no saved name.
  wchar_t buffer[260] = {};
  // Example: a kind with slotKind 3 reads section Video_Effect_Info_3.
  const std::wstring section = L"Video_Effect_Info_" + std::to_wstring(kind.slotKind);
  const DWORD read = ReadEffectInfoString(section.c_str(), L"Effect_Context", buffer, 260);
  name = read > 0 ? std::wstring(buffer) : std::wstring();
  return read > 0;
}

bool CMgrEffectPanel::GetSavedPendant(std::wstring& name) { return GetSaved(kPendantKind, name); }

bool CMgrEffectPanel::GetSavedLight(std::wstring& name) { return GetSaved(kLightKind, name); }

void CMgrEffectPanel::ReloadList(const ResKind& kind) {
  auto& map = MapOf(kind);
  map.clear();
  DuiLib::CContainerUI* list = panelui::Container(m_pm, kind.list);
  if (list != nullptr) list->RemoveAll();
  const std::wstring folder = m_strDataFolder + kind.folder;
  for (const std::wstring& file : ListJpgFiles(folder)) {
    const std::wstring picture = folder + file;
    // A picture without a .cvi beside it is not listed.
    if (!FileExists(UpToLastDot(picture) + L".cvi")) continue;
    // Keyed by resource name: two pictures with the same name both get list items, but the map
    // keeps the later one in sort order.
    map[ResourceDownloadCenter::ResourceNameOf(file)] = picture;
    AddEffectItem(list, picture, kind.prefix);
  }
  std::wstring saved;
  // Restoring needs both the in-use key and a saved name.
  if (ReadEffectInfoInt(kind.inUseSection, kind.inUseKey, 0) < 1 || !GetSaved(kind, saved)) return;
  // Only the radio is reselected here; OnTotal or LoadSpecialEffect starts the effect.
  if (map.count(saved) != 0) {
    SetEffectOptionSelected(kind.prefix, saved, true);
    return;
  }
  // Gone from disk: its arrival restarts it, since the in-use key stays.
  StopResourceEffect(kind);
  m_slots.RemoveKind(kind.slotKind);
}

void CMgrEffectPanel::ReloadPendantList() { ReloadList(kPendantKind); }

void CMgrEffectPanel::ReloadLightList() { ReloadList(kLightKind); }

bool CMgrEffectPanel::StartResource(const ResKind& kind, const std::wstring& name) {
  const auto& map = MapOf(kind);
  const auto found = map.find(name);
  if (found == map.end()) return false;
  // The source takes the path without extension, and the local copy supplies a non-const pointer.
  std::wstring base = UpToLastDot(found->second);
  if (VideoSource* source = Source()) {
    if (kind.light)
      source->StartLightEffect(base.data(), -1);
    else
      source->StartPendantEffect(base.data());
  }
  // Every start, restores included, reports, records the slot, sets the kind's flag and saves the
  // slot.
  ReportFuncStat(kind.report, 0, name);
  m_slots.Add(kind.slotKind, name);
  FlagOf(kind) = true;
  SaveEffectSlot(kind.slotKind);
  return true;
}

bool CMgrEffectPanel::StartPendant(const std::wstring& name) {
  return StartResource(kPendantKind, name);
}

bool CMgrEffectPanel::StartLight(const std::wstring& name) {
  return StartResource(kLightKind, name);
}

void CMgrEffectPanel::OnResourceClick(const ResKind& kind, const std::wstring& senderName) {
  // The name follows the prefix and ends at the first white space.
  std::wstring clicked;
  const std::wstring prefix = kind.prefix;
  // A sender name without the prefix leaves clicked empty.
  if (senderName.compare(0, prefix.size(), prefix) == 0) {
    clicked = senderName.substr(prefix.size());
    const auto space = std::find_if(clicked.begin(), clicked.end(),
                                    [](wchar_t c) { return std::iswspace(c) != 0; });
    clicked.erase(space, clicked.end());
  }
  std::wstring saved;
  const bool hasSaved = GetSaved(kind, saved);
  // The saved option is cleared first, so a click on the saved one returns with its radio cleared
  // and the running effect left as it is.
  if (hasSaved) SetEffectOptionSelected(kind.prefix, saved, false);
  if (clicked == saved) return;
  // The in-use key is written only after a successful start; a name missing from the map changes
  // nothing beyond the cleared selection.
  if (StartResource(kind, clicked)) {
    BringVideoTabForward();
    WriteEffectInfoInt(kind.inUseSection, kind.inUseKey, 1);
  }
}

void CMgrEffectPanel::StopResourceEffect(const ResKind& kind) {
  VideoSource* source = Source();
  // Without a source nothing is stopped, but RemoveResource still clears the slot, the flag and
  // the keys.
  if (source == nullptr) return;
  if (kind.light)
    source->StopLightEffect();
  else
    source->StopPendantEffect();
}

void CMgrEffectPanel::RemoveResource(const ResKind& kind) {
  StopResourceEffect(kind);
  m_slots.RemoveKind(kind.slotKind);
  FlagOf(kind) = false;
  std::wstring saved;
  if (GetSaved(kind, saved)) SetEffectOptionSelected(kind.prefix, saved, false);
  SaveEffectSlot(kind.slotKind);
  // The saved name stays and only the in-use key is cleared, so a later reload does not restore
  // it.
  WriteEffectInfoInt(kind.inUseSection, kind.inUseKey, 0);
}

void CMgrEffectPanel::OnTotal(const ResKind& kind, int count) {
  // Reloads, then restarts the saved one when its in-use key is set; the count is stored
  // afterwards.
  ReloadList(kind);
  std::wstring saved;
  if (ReadEffectInfoInt(kind.inUseSection, kind.inUseKey, 0) != 0 && GetSaved(kind, saved))
    StartResource(kind, saved);
  (kind.light ? m_nLightTotal : m_nPendantTotal) = count;
  // Further downloads are requested only after initialisation, and only when the synchronisation
  // reported any.
  if (m_bInitialised && count > 0) {
    if (kind.light)
      m_resCenter.StartNextLight();
    else
      m_resCenter.StartNextPendant();
  }
}

void CMgrEffectPanel::OnPendantTotal(int count) { OnTotal(kPendantKind, count); }

void CMgrEffectPanel::OnLightTotal(int count) { OnTotal(kLightKind, count); }

bool CMgrEffectPanel::LoadSpecialEffect(const std::wstring& name, bool light) {
  const ResKind& kind = light ? kLightKind : kPendantKind;
  const std::wstring folder = m_strDataFolder + kind.folder;
  // Names are compared literally: a resource name is never a search pattern.
  const std::wstring ending = name + L".jpg";
  std::wstring found;
  for (const std::wstring& file : ListJpgFiles(folder)) {
    // A cheap suffix test comes first; ResourceNameOf must then give exactly the name.
    if (file.size() < ending.size() ||
        file.compare(file.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    if (ResourceDownloadCenter::ResourceNameOf(file) != name) continue;
    const std::wstring picture = folder + file;
    // Both the picture and its .cvi must open.
    if (!FileExists(picture) || !FileExists(UpToLastDot(picture) + L".cvi")) continue;
    found = picture;
    break;
  }
  if (found.empty()) return false;
  Log(LOG_DETAIL, L"LoadSpecialEffect:%s", name.c_str());
  MapOf(kind)[name] = found;
  // Appends one item to the list as it stands, without a reload.
  AddEffectItem(panelui::Container(m_pm, kind.list), found, kind.prefix);
  std::wstring saved;
  // Started and selected only when it is the saved one and its in-use key is set.
  if (ReadEffectInfoInt(kind.inUseSection, kind.inUseKey, 0) >= 1 && GetSaved(kind, saved) &&
      saved == name && StartResource(kind, name))
    SetEffectOptionSelected(kind.prefix, name, true);
  // Gives true once the files are found, whether or not the effect started.
  return true;
}
