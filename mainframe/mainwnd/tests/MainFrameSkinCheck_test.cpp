// Every layout of the shipped skin as the toolkit lays it out at its window's real size: each
// control the program looks up is there, has a size, lies inside what its parent shows, takes
// its own clicks, holds its text (measured with the window's fonts) and, being a button, says
// what it does. The main window is checked as the program builds it, code-built controls
// included, on every page of its tabs, and again right after the skin changes while it runs:
// then no control paints the former skin's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "DuiHelpers.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MgrSkinSwitch.h"
#include "ShellFunctions.h"
#include "SkinLayoutWindow.h"
#include "SkinZipManager.h"
#include "WndSound.h"
#include "WndVideoPanel.h"
#include "duilib/UIlib.h"
#include "skin/SkinColours.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;
using DuiLib::CControlUI;

namespace {

bool Is(CControlUI* c, const wchar_t* iface) { return c->GetInterface(iface) != nullptr; }

bool HasChinese(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(),
                     [](wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
}

std::string Describe(CControlUI* c) {
  std::string name = win32::ToUtf8(std::wstring(c->GetName()));
  if (!name.empty()) return name;
  name = "(" + win32::ToUtf8(c->GetClass()) + " \"" + win32::ToUtf8(std::wstring(c->GetText())) +
         "\")";
  for (CControlUI* p = c->GetParent(); p != nullptr; p = p->GetParent())
    if (!std::wstring(p->GetName()).empty())
      return name + " in " + win32::ToUtf8(std::wstring(p->GetName()));
  return name;
}

std::string RectText(const RECT& r) {
  std::ostringstream out;
  out << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  return out.str();
}

// A picture of a window's size that controls paint themselves into, one part at a time.
class Easel {
 public:
  explicit Easel(SIZE size) : w_(std::max<LONG>(1, size.cx)), h_(std::max<LONG>(1, size.cy)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w_;
    bi.bmiHeader.biHeight = -h_;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Easel() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  Easel(const Easel&) = delete;
  Easel& operator=(const Easel&) = delete;
  HDC dc() const { return dc_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  uint32_t At(int x, int y) const { return bits_[static_cast<size_t>(y) * w_ + x] & 0xFFFFFF; }
  // A mid grey, which neither a light nor a dark picture matches.
  void Clear(const RECT& rc) {
    for (int y = std::max<LONG>(0, rc.top); y < std::min<LONG>(h_, rc.bottom); ++y)
      for (int x = std::max<LONG>(0, rc.left); x < std::min<LONG>(w_, rc.right); ++x)
        bits_[static_cast<size_t>(y) * w_ + x] = 0xFF808080;
  }
  std::vector<uint32_t> Copy(const RECT& rc) const {
    std::vector<uint32_t> out;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) out.push_back(Inside(x, y) ? At(x, y) : 0);
    return out;
  }

 private:
  LONG w_, h_;
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Whether two colours are the same to the eye (at most 3 apart in each channel).
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3)
      return false;
  return true;
}

// What a skin paints of its own: its title colour and the shades of its accent.
std::vector<uint32_t> SkinColours(int skin) {
  std::vector<uint32_t> out{skin::kTitleColours[skin] & 0xFFFFFF};
  for (skin::Shade shade : skin::kShades) out.push_back(skin::AccentShade(skin, shade) & 0xFFFFFF);
  return out;
}

// Whether two colours differ as a glyph's edge does, not as a gradient's neighbours.
bool Sharp(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >=
        64)
      return true;
  return false;
}

// Walks a laid-out tree and collects what a user would run into.
class SkinChecker {
 public:
  SkinChecker(DuiLib::CPaintManagerUI& pm, std::string where) : pm_(pm), where_(std::move(where)) {}

  // The skin changed from `from` to `to` while the window ran: each control must paint at once
  // in the new skin, none of the colours of the former that the new one lacks.
  void AfterSkinChange(int from, int to) {
    from_ = from;
    stale_.clear();
    const std::vector<uint32_t> now = SkinColours(to);
    for (uint32_t c : SkinColours(from))
      if (std::none_of(now.begin(), now.end(), [c](uint32_t n) { return Near(c, n); }))
        stale_.push_back(c);
  }

  void Check(CControlUI* root) {
    Relayout(root);
    const RECT whole = root->GetPos();
    easel_ = std::make_unique<Easel>(SIZE{whole.right, whole.bottom});
    Walk(root, whole, false);
  }
  const std::vector<std::string>& Faults() const { return faults_; }

 private:
  static void Relayout(CControlUI* root) { root->SetPos(root->GetPos(), false); }

  bool Clickable(CControlUI* c) const {
    return Is(c, L"Button") || Is(c, L"Slider") || Is(c, L"Edit") || Is(c, L"Combo");
  }
  bool Watched(CControlUI* c) const {
    return !std::wstring(c->GetName()).empty() || !std::wstring(c->GetText()).empty() ||
           Clickable(c);
  }

  void Fault(CControlUI* c, const std::string& what) {
    faults_.push_back(where_ + ": " + Describe(c) + " " + what);
  }

  // A list's rows lie over its background item by design; the list sorts out their clicks.
  static bool IsListItem(CControlUI* c) {
    CControlUI* body = c->GetParent();
    return body != nullptr && ((Is(body, L"List")) ||
                               (body->GetParent() != nullptr && Is(body->GetParent(), L"List")));
  }

  static bool Within(CControlUI* c, CControlUI* ancestor) {
    for (; c != nullptr; c = c->GetParent())
      if (c == ancestor) return true;
    return false;
  }

  bool DrawsSomething(CControlUI* c) const {
    if (c->GetBkColor() != 0 || *c->GetBkImage() != 0 || !std::wstring(c->GetText()).empty() ||
        (c->GetBorderSize() > 0 && c->GetBorderColor() != 0))
      return true;
    if (auto* slider = static_cast<DuiLib::CSliderUI*>(c->GetInterface(L"Slider")))
      return *slider->GetForeImage() != 0 || *slider->GetThumbImage() != 0;
    if (auto* button = static_cast<DuiLib::CButtonUI*>(c->GetInterface(L"Button")))
      return *button->GetNormalImage() != 0;
    return true;
  }

  void CheckText(CControlUI* c, const RECT& rc) {
    auto* label = static_cast<DuiLib::CLabelUI*>(c->GetInterface(L"Label"));
    const std::wstring text = c->GetText().c_str();
    if (label == nullptr || text.empty() || Is(c, L"Edit") || Is(c, L"Combo") ||
        label->IsShowHtml())
      return;
    const RECT pad = label->GetTextPadding();
    const int width = rc.right - rc.left - pad.left - pad.right;
    const int height = rc.bottom - rc.top - pad.top - pad.bottom;
    const UINT style = label->GetTextStyle();
    RECT need{0, 0, (style & DT_SINGLELINE) ? 0 : width, 0};
    DuiLib::CRenderEngine::DrawText(nullptr, &pm_, need, text.c_str(), 0, label->GetFont(),
                                    style | DT_CALCRECT);
    if (need.right - need.left > width || need.bottom - need.top > height)
      Fault(c, "holds text that needs " + std::to_string(need.right - need.left) + " x " +
                   std::to_string(need.bottom - need.top) + " in " + std::to_string(width) + " x " +
                   std::to_string(height));
  }

  // A picture drawn under a control's text must leave the text's place plain: a glyph there
  // (an icon's edges) is drawn over by the letters, and neither reads.
  void CheckPictureUnderText(CControlUI* c, const RECT& rc) {
    auto* label = static_cast<DuiLib::CLabelUI*>(c->GetInterface(L"Label"));
    if (label == nullptr || std::wstring(c->GetText()).empty() || Is(c, L"Edit") || Is(c, L"Combo"))
      return;
    Easel& easel = *easel_;
    easel.Clear(rc);
    c->PaintBkColor(easel.dc());
    c->PaintBkImage(easel.dc());
    c->PaintStatusImage(easel.dc());
    const std::vector<uint32_t> picture = easel.Copy(rc);
    c->PaintText(easel.dc());
    const std::vector<uint32_t> withText = easel.Copy(rc);
    // Where the letters went, then the picture's edges in that box.
    const int w = rc.right - rc.left;
    RECT box{w, rc.bottom - rc.top, -1, -1};
    for (size_t i = 0; i < picture.size(); ++i)
      if (picture[i] != withText[i]) {
        const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
        box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                   std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
      }
    int edges = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x + 1 < box.right; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        edges += Sharp(picture[i], picture[i + 1]) ||
                 (y + 1 < box.bottom && Sharp(picture[i], picture[i + w]));
      }
    if (edges >= 6)
      Fault(c, "draws its picture over its text (" + std::to_string(edges) +
                   " edges under the letters)");
  }

  // The control's own painting (a container's without its children) where it shows.
  void CheckSkinColours(CControlUI* c, const RECT& clip) {
    RECT rc{};
    const RECT pos = c->GetPos();
    if (stale_.empty() || !IntersectRect(&rc, &pos, &clip)) return;
    Easel& easel = *easel_;
    easel.Clear(rc);
    if (c->GetInterface(L"Container") != nullptr)
      c->CControlUI::DoPaint(easel.dc(), rc);
    else
      c->DoPaint(easel.dc(), rc);
    int stale = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (easel.Inside(x, y))
          stale += std::any_of(stale_.begin(), stale_.end(),
                               [&](uint32_t s) { return Near(easel.At(x, y), s); });
    if (stale >= 12)
      Fault(c, "still paints skin " + std::to_string(from_) + "'s colours (" +
                   std::to_string(stale) + " pixels) after the skin changed");
  }

  void CheckMenuText(CControlUI* c, const RECT& rc) {
    const std::wstring text = c->GetText().c_str();
    if (text.empty()) return;
    RECT need{0, 0, 0, 0};
    DuiLib::CRenderEngine::DrawText(nullptr, &pm_, need, text.c_str(), 0, -1,
                                    DT_SINGLELINE | DT_CALCRECT);
    // The element keeps 20 pixels left of its text and 10 right of it.
    if (need.right - need.left > rc.right - rc.left - 30 || need.bottom > rc.bottom - rc.top)
      Fault(c, "holds a menu text that does not fit " + RectText(rc));
  }

  // What a control shows whether or not it shows now (code shows hidden ones later).
  void CheckLook(CControlUI* c) {
    if (!Clickable(c)) return;
    if (!DrawsSomething(c)) Fault(c, "draws nothing");
    if (Is(c, L"Button") && std::wstring(c->GetText()).empty() &&
        !HasChinese(c->GetToolTip().c_str()))
      Fault(c, "shows no text and has no tooltip in Chinese");
  }

  void CheckPlace(CControlUI* c, const RECT& clip, bool scrolls) {
    const RECT rc = c->GetPos();
    if (rc.right <= rc.left || rc.bottom <= rc.top) {
      Fault(c, "has no size (" + RectText(rc) + ")");
      return;
    }
    const bool outX = rc.left < clip.left || rc.right > clip.right;
    const bool outY = !scrolls && (rc.top < clip.top || rc.bottom > clip.bottom);
    if (outX || outY) {
      Fault(c, "at " + RectText(rc) + " lies outside its parent's visible " + RectText(clip));
      return;
    }
    if (Is(c, L"MenuElement")) CheckMenuText(c, rc);
    CheckText(c, rc);
    CheckPictureUnderText(c, rc);
    // A disabled control takes no clicks, so what lies over it hides nothing it could do.
    if (!Clickable(c) || !c->IsMouseEnabled() || !c->IsEnabled() || IsListItem(c)) return;
    // Its centre and four points around it, a quarter in from its edges.
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    for (const POINT at :
         {POINT{rc.left + w / 2, rc.top + h / 2}, POINT{rc.left + w / 4, rc.top + h / 4},
          POINT{rc.right - w / 4, rc.top + h / 4}, POINT{rc.left + w / 4, rc.bottom - h / 4},
          POINT{rc.right - w / 4, rc.bottom - h / 4}}) {
      CControlUI* hit = pm_.FindControl(at);
      // In a scrolled list, a point on the list itself is one scrolled out of its view.
      if (scrolls && hit != nullptr && Within(c, hit)) continue;
      if (hit != nullptr && !Within(hit, c)) {
        Fault(c, "is covered at " + std::to_string(at.x) + "," + std::to_string(at.y) + " by " +
                     Describe(hit));
        return;
      }
    }
  }

  // shown: the control and its parents show now, so its place counts.
  void Walk(CControlUI* c, const RECT& clip, bool scrolls, bool shown = true) {
    shown = shown && c->IsVisible();
    CheckLook(c);
    if (shown && (Watched(c) || Is(c, L"MenuElement"))) CheckPlace(c, clip, scrolls);
    if (shown) CheckSkinColours(c, clip);
    auto* container = static_cast<DuiLib::CContainerUI*>(c->GetInterface(L"Container"));
    if (container == nullptr || Is(c, L"Combo")) return;
    RECT inner{};
    const RECT rc = c->GetPos();
    if (!IntersectRect(&inner, &clip, &rc)) shown = false;
    const bool scrolling =
        scrolls || container->GetVerticalScrollBar() != nullptr || Is(c, L"List");
    if (auto* tabs = static_cast<DuiLib::CTabLayoutUI*>(c->GetInterface(L"TabLayout"));
        tabs != nullptr && shown) {
      // Each page as it shows when its tab is chosen.
      const int current = tabs->GetCurSel();
      for (int i = 0; i < tabs->GetCount(); ++i) {
        tabs->SelectItem(i);
        Relayout(pm_.GetRoot());
        Walk(tabs->GetItemAt(i), inner, scrolling);
      }
      tabs->SelectItem(current);
      Relayout(pm_.GetRoot());
      return;
    }
    for (int i = 0; i < container->GetCount(); ++i)
      Walk(container->GetItemAt(i), inner, scrolling, shown);
  }

  DuiLib::CPaintManagerUI& pm_;
  std::string where_;
  std::unique_ptr<Easel> easel_;
  std::vector<std::string> faults_;
  int from_ = 0;
  std::vector<uint32_t> stale_;  // colours of the former skin
};

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// A window of the layout's own size, built as the program builds its windows.
class LayoutHost {
 public:
  explicit LayoutHost(std::wstring layout) : host_(std::move(layout)) {}
  bool Open() {
    duitest::LayoutWindow& window = host_.Window();
    window.Open(100, 100);
    if (!window.built) return false;
    const SIZE size = window.pm.GetInitSize();
    window.pm.GetRoot()->SetPos(RECT{0, 0, size.cx, size.cy}, false);
    return true;
  }
  DuiLib::CPaintManagerUI& Manager() { return host_.Window().pm; }

 private:
  SkinLayoutWindow host_;
};

class SkinCheckTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    PrepareMainWindow();
    // The main window's beauty page shows the program's presets.
    UseShippedEffects();
  }
  void TearDown() override {
    UseShippedEffects(false);
    UseColourSkin(0);
    HeadlessTest::TearDown();
  }
  // The names missing from a laid-out window, then what the check finds in it.
  static void CheckWindow(const std::string& where, DuiLib::CPaintManagerUI& pm,
                          const std::vector<const wchar_t*>& names,
                          std::vector<std::string>& faults) {
    for (const wchar_t* name : names)
      if (pm.FindControl(name) == nullptr)
        faults.push_back(where + ": " + win32::ToUtf8(name) + " is missing");
    SkinChecker checker(pm, where);
    checker.Check(pm.GetRoot());
    faults.insert(faults.end(), checker.Faults().begin(), checker.Faults().end());
  }
};

// The names the program looks up in each window's layout (menus with the size they open at).
struct LayoutNames {
  const wchar_t* layout;
  std::vector<const wchar_t*> names;
};

const LayoutNames kLayouts[] = {
    {L"FeedbackWnd.xml",
     {L"titleBar", L"xbtn", L"richEditText", L"textNumber", L"editQQ", L"editPhone", L"btnSend"}},
    {L"LyricSearchWnd.xml",
     {L"titleBar", L"xbtn", L"textSongName", L"editSongName", L"btnSearch", L"songTimeTip",
      L"listLyricInfo", L"btnSelect", L"btnCancel"}},
    {L"LyricToolbar.xml",
     {L"btnShowMainwnd", L"btnPresong", L"btnPlay", L"btnPostsong", L"btnDecreSize",
      L"btnIncreSize", L"btnChooseColor", L"btnToggleLines", L"btnPreDelayLyric",
      L"btnPostDelayLyric", L"btnLock", L"btnSearch", L"btnClose"}},
    {L"MessageBox.xml",
     {L"titleBar", L"Tips", L"xbtn", L"textContainer", L"tip_pic", L"btnOk", L"btnClose"}},
    {L"NewGuideWnd.xml", {L"guidebg"}},
    {L"SettingWnd.xml",
     {L"titleBar",
      L"btnCancelInTitle",
      L"base_setting",
      L"down_setting",
      L"audio_setting",
      L"inner_lyric_setting",
      L"tab_main",
      L"edtDirVideo",
      L"btnSetDirVideo",
      L"btnOpenDirVideo",
      L"edtDirPic",
      L"btnSetDirPic",
      L"btnOpenDirPic",
      L"edtDirAudio",
      L"btnSetDirAudio",
      L"btnOpenDirAudio",
      L"optCloseToMin",
      L"optCloseToExit",
      L"edtDirDownload",
      L"btnSetDirDownload",
      L"btnOpenDirDownload",
      L"edtDirBuffer",
      L"btnSetDirBuffer",
      L"btnOpenDirBuffer",
      L"edtDirLyrics",
      L"btnSetDirLyrics",
      L"btnOpenDirLyrics",
      L"edtDownloadCount",
      L"cmbAudioInForRec",
      L"pgsAudioInForMix",
      L"optEnableSoundCapture",
      L"cmbAudioOut",
      L"pgsAudioOut",
      L"btnPlayTestSound",
      L"optDirectSoundFirst",
      L"cmbReverbMode",
      L"cmbLyricTemp",
      L"cmbLyricType",
      L"btn_set_inner_lyric_played_color",
      L"btn_set_inner_lyric_unpaly_color",
      L"inner_luric_played_color",
      L"inner_luric_unplay_color",
      L"btnOk",
      L"btnCancel",
      L"btnApply"}},
    {L"Take_Photo.xml", {L"titleBar", L"minbtn", L"closebtn", L"btnOpenPicPath", L"btnClose"}},
    {L"wnd_ImportVLSLTips.xml", {L"titleBar", L"txtTipsBegin", L"btnCancel"}},
    {L"wnd_about.xml",
     {L"titleBar", L"btnCancel", L"txtVersion", L"btnHomePage", L"btnUpdatedVersion"}},
    {L"wnd_broadcastingbtn.xml", {}},
    {L"wnd_btnenlargevideo.xml", {L"btnEnlargeVideo"}},
    {L"wnd_btntwovideo.xml", {L"btnTwoVideo"}},
    {L"wnd_enlargevideoblank.xml", {}},
    {L"wnd_forceupdate.xml", {L"titleBar", L"btnCancel", L"txtUpdateInfo", L"btnUpdatedVersion"}},
    {L"wnd_loss_tips.xml", {L"titleBar", L"btnCancelInTitle", L"txtTips"}},
    {L"wnd_noupdate.xml", {L"titleBar", L"btnCancelInTitle", L"btnCancel"}},
    {L"wnd_opencamerabtn.xml", {L"btnOpenCameraInPanel"}},
    {L"wnd_rec_audio.xml", {L"titleBar", L"btnCancelIntitle", L"btnOpenWmvDir", L"btnTryListen"}},
    {L"wnd_rec_video.xml",
     {L"titleBar", L"btnCancelInTitle", L"bmpWmvPic", L"btnOpenWmvDir", L"btnCancel"}},
    {L"wnd_replaceskin.xml", {L"whole"}},
    {L"wnd_screenbroad.xml", {}},
    {L"wnd_screenbroadctrl.xml", {L"horPadding", L"btn_close"}},
    {L"wnd_screensel.xml",
     {L"verScreenSel", L"rctNowMoveOn", L"horCtrlBar", L"btn_start", L"btn_recvideo", L"btn_close",
      L"txtEscTips"}},
    {L"wnd_sound.xml",
     {L"titleBar", L"btnCancelInSoundWnd", L"btnAddSoundLst", L"btnEditSoundLst", L"lstSoundBtn"}},
    {L"wnd_suggestupdate.xml",
     {L"titleBar", L"btnCancelInTitle", L"txtUpdateInfo", L"optIgnore", L"btnUpdatedVersion",
      L"btnCancel"}},
    {L"wnd_tipsdefault.xml", {}},
    {L"wnd_tipsmainvideo.xml", {}},
    {L"wnd_videomodeswitch.xml", {L"btnModeSwitch", L"btnVideoSwitch", L"btnHelp"}},
    {L"wnd_videopanel.xml", {L"blankVideoMain"}},
};

struct MenuLayout {
  const wchar_t* layout;
  SIZE size;  // as the program opens it; 0 x 0: the menu's own size
  std::vector<const wchar_t*> names;
};

const MenuLayout kMenus[] = {
    {L"menu_addmedia.xml", {106, 82}, {L"menuAddMedia", L"menuAddMediaDir", L"menuAddMyMedia"}},
    {L"menu_addpic.xml", {106, 82}, {L"menuAddPic", L"menuAddDir", L"menuAddPhoto"}},
    {L"menu_broadcast.xml", {100, 59}, {L"menuBroadFM", L"menuBroadSA"}},
    {L"menu_playmode.xml",
     {0, 0},
     {L"menuSinglePlay", L"menuSingleAgain", L"menuSequence", L"menuRandom",
      L"menuAutoSwitchList"}},
    {L"menu_rec.xml", {70, 59}, {L"menuRecAudio", L"menuRecVideo"}},
    {L"menu_songsearch.xml",
     {165, 172},
     {L"menuSongInfoPlay", L"menuSongInfoAdd", L"menuSongInfoDown", L"menuSongInfoSrchSigner",
      L"menuSongInfoSrchSong"}},
};

TEST_F(SkinCheckTest, EveryWindowLayoutShowsEveryControlAndItsText) {
  std::set<std::wstring> covered{L"MainFrameWnd.xml"};
  std::vector<std::string> faults;
  for (const LayoutNames& entry : kLayouts) {
    covered.insert(entry.layout);
    const std::string where = win32::ToUtf8(entry.layout);
    LayoutHost host(entry.layout);
    ASSERT_TRUE(host.Open()) << where;
    CheckWindow(where, host.Manager(), entry.names, faults);
  }
  for (const MenuLayout& entry : kMenus) {
    covered.insert(entry.layout);
    const std::string where = win32::ToUtf8(entry.layout);
    DuiLib::CMenuWnd* menu = PopupMenuAtCursor(entry.layout, 0, 0, entry.size);
    ASSERT_NE(menu, nullptr) << where;
    RECT client{};
    GetClientRect(menu->GetHWND(), &client);
    menu->GetManager().GetRoot()->SetPos(client, false);
    CheckWindow(where, menu->GetManager(), entry.names, faults);
    DestroyWindow(menu->GetHWND());
  }
  // A layout added to the skin is checked too.
  for (const auto& file : fs::directory_iterator(fs::path(CVTB_SOURCE_DIR) / "skin" / "layouts"))
    EXPECT_TRUE(covered.count(win32::FromUtf8(file.path().filename().string())))
        << file.path() << " has no entry here";
  EXPECT_TRUE(faults.empty()) << Join(faults);
}

// The faults the check exists for, each in the smallest layout that has it (the check is only
// worth its passing if it fails on these).
TEST_F(SkinCheckTest, TheCheckFindsEachKindOfFault) {
  const struct {
    const char* fault;
    const wchar_t* layout;
    const char* expected;
    int changedTo = 0;  // a skin changed to from the shipped one, or none
  } cases[] = {
      {"a row wider than its pane",
       LR"(<Window size="350,100"><VerticalLayout>
         <HorizontalLayout name="row" float="true" pos="0,0,598,30"/></VerticalLayout></Window>)",
       "row at 0,0,598,30 lies outside"},
      {"a control of no height",
       LR"(<Window size="100,100"><VerticalLayout>
         <Button name="b" tooltip="播放" float="true" pos="0,10,50,10" bkcolor="#FF000000"/>
         </VerticalLayout></Window>)",
       "b has no size"},
      {"a later sibling over a button",
       LR"(<Window size="100,100"><VerticalLayout>
         <Button name="b" tooltip="播放" float="true" pos="0,0,50,50" bkcolor="#FF000000"/>
         <Control name="cover" float="true" pos="0,0,100,100"/></VerticalLayout></Window>)",
       "b is covered at 25,25 by cover"},
      {"two lines in a one-line box",
       LR"(<Window size="260,170"><VerticalLayout>
         <Text name="t" multiline="true" height="19" text="检测到您直播时视频非常卡顿。建议您切换至高清模式进行直播，或升级您的网络。"/>
         </VerticalLayout></Window>)",
       "t holds text that needs"},
      {"an invisible option",
       LR"(<Window size="100,100"><VerticalLayout>
         <Option name="o" tooltip="挂件" float="true" pos="0,0,60,24"/></VerticalLayout></Window>)",
       "o draws nothing"},
      {"a button that does not say what it does",
       LR"(<Window size="100,100"><VerticalLayout>
         <Button name="b" float="true" pos="0,0,20,20" normalimage="file='button_nor.png'"/>
         </VerticalLayout></Window>)",
       "b shows no text and has no tooltip in Chinese"},
      {"an icon drawn over its button's text",
       LR"(<Window size="100,100"><VerticalLayout>
         <Button name="b" text="音量" tooltip="音量" float="true" pos="0,0,40,20"
                 normalimage="file='sound.png' source='0,0,20,20'"/>
         </VerticalLayout></Window>)",
       "b draws its picture over its text"},
      {"a slider with no picture",
       LR"(<Window size="300,100"><VerticalLayout>
         <Slider name="s" float="true" pos="0,0,200,10"/></VerticalLayout></Window>)",
       "s draws nothing"},
      {"a picture of one skin's own that a change of skin leaves",
       LR"(<Window size="100,100"><VerticalLayout>
         <Control name="c" float="true" pos="0,0,100,30" bkimage="replace_skin\0\bg.png"/>
         </VerticalLayout></Window>)",
       "c still paints skin 0's colours", 3},
  };
  for (const auto& c : cases) {
    LayoutHost host(c.layout);
    ASSERT_TRUE(host.Open()) << c.fault;
    SkinChecker checker(host.Manager(), "toy");
    if (c.changedTo != 0) {
      UseColourSkin(c.changedTo);
      checker.AfterSkinChange(0, c.changedTo);
    }
    checker.Check(host.Manager().GetRoot());
    UseColourSkin(0);
    const std::string found = Join(checker.Faults());
    EXPECT_NE(found.find(c.expected), std::string::npos) << c.fault << ":\n" << found;
  }
}

// The main window with the windows its code fills: the video panel and the sound pad.
class MainWindowProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_mgrSkinSwitch;
  using CMainFrameWnd::m_mgrWndSound;
};

// At the window's size now: the video panel grows when it is enlarged. With `changed`, the skin
// changed from the shipped one to that one while the window ran.
std::vector<std::string> CheckBuiltWindow(const std::string& where, DuiLib::CPaintManagerUI& pm,
                                          int changed = 0) {
  RECT client{};
  GetClientRect(pm.GetPaintWindow(), &client);
  pm.GetRoot()->SetPos(client, false);
  SkinChecker checker(pm, where);
  if (changed != 0) checker.AfterSkinChange(0, changed);
  checker.Check(pm.GetRoot());
  return checker.Faults();
}

TEST_F(SkinCheckTest, TheMainWindowShowsEveryControlOnEveryPage) {
  // A user sound, so the pad shows its own kind of item too.
  WriteTextLines(CUserSounds::ListPath(), {L"/音效/我的掌声 长一点.mp3"});
  MainWindowProbe wnd;
  ASSERT_NE(wnd.Create(nullptr, L"Velnor Corvane Tembra", 0x10400000, 0x100), nullptr);
  // The song list's page is the one a singer works in; the own-video page is under the panel.
  std::vector<std::string> faults = CheckBuiltWindow("MainFrameWnd.xml", wnd.GetPaintManager());
  CWndVideoPanel* panel = wnd.m_mgrMyVideo.GetPanel();
  ASSERT_NE(panel, nullptr);
  for (const bool enlarged : {false, true}) {
    if (enlarged) panel->EnlargeVideo();
    const auto found = CheckBuiltWindow(enlarged ? "video panel, enlarged" : "video panel",
                                        panel->GetPaintManager());
    faults.insert(faults.end(), found.begin(), found.end());
  }
  panel->RestoreVideo();
  wnd.m_mgrWndSound.ShowSoundWnd(&wnd);
  CWndSound* pad = wnd.m_mgrWndSound.GetSoundWnd();
  ASSERT_NE(pad, nullptr);
  const auto found = CheckBuiltWindow("sound pad", pad->GetPaintManager());
  faults.insert(faults.end(), found.begin(), found.end());
  EXPECT_TRUE(faults.empty()) << Join(faults);
  DestroyWindow(wnd.GetHWND());
}

// The window built in the shipped skin, the sound pad open; each other skin chosen in the skin
// chooser repaints every control at once: on every page, the song list's and the beauty
// page's included, in the pad and in the video panel.
TEST_F(SkinCheckTest, ASkinChosenWhileTheWindowRunsRepaintsEveryControlAtOnce) {
  MainWindowProbe wnd;
  ASSERT_NE(wnd.Create(nullptr, L"Velnor Corvane Tembra", 0x10400000, 0x100), nullptr);
  wnd.m_mgrWndSound.ShowSoundWnd(&wnd);
  CWndSound* pad = wnd.m_mgrWndSound.GetSoundWnd();
  ASSERT_NE(pad, nullptr);
  CWndVideoPanel* panel = wnd.m_mgrMyVideo.GetPanel();
  ASSERT_NE(panel, nullptr);
  const RECT button = wnd.GetPaintManager().FindControl(L"btnReplaceSkin")->GetPos();
  wnd.m_mgrSkinSwitch.ShowSkinWindow(POINT{button.left, button.top}, &wnd);
  CWndReplaceSkin* chooser = wnd.m_mgrSkinSwitch.GetChooser().GetWindow();
  ASSERT_NE(chooser, nullptr);
  auto* choices =
      static_cast<DuiLib::CContainerUI*>(chooser->GetPaintManager().FindControl(L"whole"));
  ASSERT_NE(choices, nullptr);
  std::vector<std::string> faults;
  for (int skin = 1; skin < skin::kSkinCount; ++skin) {
    for (int i = 0; i < choices->GetCount(); ++i)
      if (chooser->IndexOf(choices->GetItemAt(i)) == skin)
        wnd.m_mgrSkinSwitch.ApplySelectedSkin(choices->GetItemAt(i));
    ASSERT_EQ(wnd.m_mgrSkinSwitch.GetCurrentSkinIndex(), skin);
    const std::string in = " in skin " + std::to_string(skin);
    for (const auto& [where, pm] : {std::pair<std::string, DuiLib::CPaintManagerUI*>{
                                        "MainFrameWnd.xml", &wnd.GetPaintManager()},
                                    {"sound pad", &pad->GetPaintManager()},
                                    {"video panel", &panel->GetPaintManager()}}) {
      const auto found = CheckBuiltWindow(where + in, *pm, skin);
      faults.insert(faults.end(), found.begin(), found.end());
    }
  }
  EXPECT_TRUE(faults.empty()) << Join(faults);
  DestroyWindow(wnd.GetHWND());
}

}  // namespace
