/*
 * Builds the main window's layout text from the skin package and keeps it on the skin the settings
 * chose. The skin index is read from the path of the "whole" element's background image. When a
 * stored index differs from it, the XML is rewritten for the stored skin before the text is handed
 * back. The same window also gives its page managers the shared paint manager, shows a new
 * duration as minutes and seconds with the slider range set in seconds, and refreshes the video
 * panel after minimizing.
 */
#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "SkinZipManager.h"
#include "XmlDocument.h"
#include "duilib/UICommonControls.h"
#include "skin/SkinColours.h"
#include "win32/CrtNumbers.h"
#include "win32/Format.h"

namespace {

constexpr const wchar_t* kMainLayout = L"MainFrameWnd.xml";
constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

int CMainFrameWnd::ReadLayoutSkinIndex(CXmlDocument& doc) {
  doc.ResetPos();
  if (!doc.FindElem(L"Window") || !doc.IntoElem()) return 0;
  if (!FindElemByName(doc, L"WholeVerticalLayout", L"whole")) return 0;
  // "replace_skin\<n>\bg.png": the number between the first two backslashes.
  const std::wstring image = doc.GetAttrib(L"bkimage");
  // For "replace_skin\3\bg.png" the backslashes sit at 12 and 14, so substr(13, 1) gives "3". A
  // missing element or backslash gives 0, and so does text that _wtoi cannot read.
  const auto first = image.find(L'\\');
  if (first == std::wstring::npos) return 0;
  const auto second = image.find(L'\\', first + 1);
  if (second == std::wstring::npos) return 0;
  return _wtoi(image.substr(first + 1, second - first - 1).c_str());
}

// An index of no skin (a damaged file) is none chosen: the layout as shipped, never one whose
// images are missing.
int CMainFrameWnd::GetStoredSkinIndex() {
  // -1 is the value when nothing is stored, and PrepareMainLayout then keeps the layout's own
  // skin.
  return GetAppSettingIntWithin(L"INDEX_SKINID", -1, 0, skin::kSkinCount - 1);
}

int CMainFrameWnd::PrepareMainLayout(CString& layout) {
  const std::wstring text = GetSkinZipManager()->ReadEntryText(kMainLayout);
  CXmlDocument doc;
  // Text that does not parse is passed through unchanged, with skin 0.
  if (!doc.SetDocText(text)) {
    layout = text;
    return 0;
  }
  int skin = ReadLayoutSkinIndex(doc);
  const int stored = GetStoredSkinIndex();
  if (stored >= 0 && stored != skin) {
    ApplySkinToMainWindowXml(doc, stored);
    skin = stored;
  }
  layout = doc.GetDoc();
  return skin;
}

void CMainFrameWnd::AttachPageManagers() {
  CMgrPageBase* const managers[] = {
      &m_mgrMediaPage,   &m_mgrLoopSongname, &m_mgrMenu,       &m_mgrMyVideo,
      &m_mgrPlayRecBar,  &m_mgrPlaySlider,   &m_mgrSearchPage, &m_mgrSearchPage.GetRightTabs(),
      &m_mgrPicturePage, &m_mgrWndRecord,    &m_mgrWndSound,
  };
  // The right tabs of the search page are listed apart from it, so they get the paint manager too.
  for (CMgrPageBase* manager : managers) manager->SetPaintManager(&m_pm);
}

void CMainFrameWnd::SetDurationDisplay() {
  // Ticks are 100 ns each: 2,155,000,000 ticks are 215 s, shown as "03:35". The fraction of a
  // second is dropped.
  const int seconds = static_cast<int>(m_llDuration / kTicksPerSecond);
  if (auto* current = m_pm.FindControl(L"txtCurTime")) current->SetText(L"00:00");
  if (auto* stop = m_pm.FindControl(L"txtStopTime"))
    stop->SetText(win32::FormatWide(L"%02d:%02d", seconds / 60, seconds % 60).c_str());
  m_mgrPlaySlider.SetRange(0, seconds);
  m_bDurationKnown = true;
}

void CMainFrameWnd::MinimizeWindow() {
  ::ShowWindow(m_hWnd, SW_MINIMIZE);
  RefreshVideoPanel();
}
