#include "MgrSkinSwitch.h"

#include <iterator>
#include <utility>

#include "win32/Format.h"

namespace {

struct StripCut {
  const wchar_t* tag;
  const wchar_t* name;
  RECT rect;  // x range and height in the menu strip
};

// The top buttons and options, each with its place in the menu strip.
constexpr StripCut kTopCuts[] = {
    {L"Button", L"btnBack", {30, 51, 50, 75}},
    {L"Button", L"btnRefresh", {74, 51, 96, 75}},
    {L"Option", L"opMelody", {161, 51, 197, 88}},
    {L"Option", L"opMusicLib", {267, 51, 303, 88}},
    {L"Option", L"opVideoFeature", {374, 51, 441, 88}},
    {L"Option", L"opVideoSource", {508, 51, 580, 88}},
};

// The strip's picture cut at row y, as an image attribute.
std::wstring CutAtRow(const std::wstring& strip, const RECT& rect, int y) {
  return win32::FormatWide(L"file='%s' source='%d,%d,%d,%d'", strip.c_str(), rect.left, y,
                           rect.right, y + (rect.bottom - rect.top));
}

bool WriteTopCut(CXmlDocument& doc, const std::wstring& strip, const StripCut& cut) {
  if (!FindElemByName(doc, cut.tag, cut.name)) return false;
  if (std::wstring(cut.tag) == L"Button") {
    doc.SetAttrib(L"normalimage", CutAtRow(strip, cut.rect, 37));
    doc.SetAttrib(L"hotimage", CutAtRow(strip, cut.rect, 0));
    doc.SetAttrib(L"pushedimage", CutAtRow(strip, cut.rect, 74));
  } else {
    doc.SetAttrib(L"normalimage", CutAtRow(strip, cut.rect, 37));
    doc.SetAttrib(L"hotimage", CutAtRow(strip, cut.rect, 74));
    doc.SetAttrib(L"selectedimage", CutAtRow(strip, cut.rect, 0));
    doc.SetAttrib(L"selectedhotimage", CutAtRow(strip, cut.rect, 0));
  }
  return true;
}

}  // namespace

void GetReplaceSkinImagePaths(std::wstring& background, std::wstring& videoPanel,
                              std::wstring& menuStrip, std::wstring& songList, int skin) {
  background = win32::FormatWide(L"replace_skin\\%d\\bg.png", skin);
  videoPanel = win32::FormatWide(L"replace_skin\\%d\\bk_videopanel.png", skin);
  menuStrip = win32::FormatWide(L"replace_skin\\%d\\menu_top.png", skin);
  songList = win32::FormatWide(L"replace_skin\\%d\\bk_songlist.png", skin);
}

bool FindElemByName(CXmlDocument& doc, const std::wstring& tag, const std::wstring& name) {
  doc.ResetMainPos();
  while (doc.FindElem(tag)) {
    if (doc.GetAttrib(L"name") == name) return true;
  }
  return false;
}

bool ApplySkinToMainWindowXml(CXmlDocument& doc, int skin) {
  std::wstring background, videoPanel, strip, songList;
  GetReplaceSkinImagePaths(background, videoPanel, strip, songList, skin);

  doc.ResetPos();
  if (!doc.FindElem(L"Window") || !doc.IntoElem()) return false;
  if (!FindElemByName(doc, L"WholeVerticalLayout", L"whole")) return false;
  doc.SetAttrib(L"bkimage", background);
  doc.IntoElem();

  int depth = 0;
  bool topDone = false;
  if (FindElemByName(doc, L"VerticalLayout", L"topPane") && doc.IntoElem()) {
    ++depth;
    if (FindElemByName(doc, L"HorizontalLayout", L"rightOptions") && doc.IntoElem()) {
      ++depth;
      topDone = true;
      for (const StripCut& cut : kTopCuts) {
        if (!WriteTopCut(doc, strip, cut)) {
          topDone = false;
          break;
        }
      }
    }
  }
  while (depth-- > 0) doc.OutOfElem();

  static const std::pair<const wchar_t*, const wchar_t*> kListPath[] = {
      {L"HorizontalLayout", L"mainArea"},
      {L"VerticalLayout", L"leftPane"},
      {L"TabLayout", L"tabs"},
      {L"VerticalLayout", L"verSongList"},
      {L"VerticalLayout", L"verSongList1"},
  };
  bool listDone = true;
  for (std::size_t i = 0; i < std::size(kListPath); ++i) {
    if (!FindElemByName(doc, kListPath[i].first, kListPath[i].second)) {
      listDone = false;
      break;
    }
    if (i + 1 < std::size(kListPath)) doc.IntoElem();
  }
  if (listDone) doc.SetAttrib(L"bkimage", songList);
  return topDone && listDone;
}
