#pragma once
// The main window's skin: the rewrite of the main layout for the stored skin before the window
// is built from it, the chooser popup under the skin button, and the change of the running
// window's pictures when a skin is previewed or chosen.
#include <functional>
#include <map>
#include <string>

#include "MgrPageBase.h"
#include "XmlDocument.h"
#include "duilib/UIlib.h"

class VideoSource;

// Lets every window draw the colour skin's own copies of the accent pictures, and its accent
// wherever the shipped skin's accent is painted.
void UseColourSkin(int skin);

// "replace_skin\<i>\bg.png", "bk_videopanel.png", "menu_top.png" and "bk_songlist.png".
void GetReplaceSkinImagePaths(std::wstring& background, std::wstring& videoPanel,
                              std::wstring& menuStrip, std::wstring& songList, int skin);
// Resets the position inside the current parent, then finds the next element of that tag whose
// "name" is name; false when none is left.
bool FindElemByName(CXmlDocument& doc, const std::wstring& tag, const std::wstring& name);
// Writes skin i's pictures into the main window's layout; true only when the top options and
// the song-list background were all found and written.
bool ApplySkinToMainWindowXml(CXmlDocument& doc, int skin);

namespace DuiLib {

// A choice of the skin chooser: the pointer entering or leaving it is told to the notifier as
// "opt_rplcskn_mouseenter" and "opt_rplcskn_mouseleave" before the option's own handling.
class COptionUIReplaceSkin : public COptionUI {
 public:
  void DoEvent(TEventUI& event) override;
};

}  // namespace DuiLib

// One control of the main window, found by name on first use and kept.
class CWndReplaceSkinCtrlMgr {
 public:
  CWndReplaceSkinCtrlMgr(DuiLib::CPaintManagerUI* manager, std::wstring name)
      : m_pManager(manager), m_name(std::move(name)) {}
  virtual ~CWndReplaceSkinCtrlMgr() = default;
  DuiLib::CControlUI* Find();

 protected:
  DuiLib::CControlUI* m_pControl = nullptr;
  DuiLib::CPaintManagerUI* m_pManager;
  std::wstring m_name;
};

// A container whose background picture follows the skin.
class CWndReplaceSkinVerMgr : public CWndReplaceSkinCtrlMgr {
 public:
  using CWndReplaceSkinCtrlMgr::CWndReplaceSkinCtrlMgr;
  void Apply(const std::wstring& picture);
};

// An option whose four state pictures are cut from the skin's menu strip.
class CWndReplaceSkinOptionMgr : public CWndReplaceSkinCtrlMgr {
 public:
  CWndReplaceSkinOptionMgr(DuiLib::CPaintManagerUI* manager, std::wstring name, RECT cut)
      : CWndReplaceSkinCtrlMgr(manager, std::move(name)), m_rcCut(cut) {}
  void Apply(const std::wstring& strip);

 private:
  RECT m_rcCut;
};

// A button whose three state pictures are cut from the skin's menu strip.
class CWndReplaceSkinButtonMgr : public CWndReplaceSkinCtrlMgr {
 public:
  CWndReplaceSkinButtonMgr(DuiLib::CPaintManagerUI* manager, std::wstring name, RECT cut)
      : CWndReplaceSkinCtrlMgr(manager, std::move(name)), m_rcCut(cut) {}
  void Apply(const std::wstring& strip);

 private:
  RECT m_rcCut;
};

// Where the main window's background and the video panel's go when the skin changes.
using VideoBackgroundHandOff =
    std::function<void(const std::wstring& background, const std::wstring& videoPanel)>;

// Applies a skin to the running main window.
class CMgrReplaceSkinExe : public CMgrPageBase {
 public:
  CMgrReplaceSkinExe(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager, VideoSource** videoSource,
                     VideoBackgroundHandOff handOff);
  // The window's pictures change only when all eight controls exist; the video panel and the
  // popups follow the skin in any case.
  void Apply(const int& skin);

 private:
  CWndReplaceSkinVerMgr m_whole;
  CWndReplaceSkinVerMgr m_songList;
  CWndReplaceSkinOptionMgr m_options[4];
  CWndReplaceSkinButtonMgr m_buttons[2];
  VideoBackgroundHandOff m_handOff;
};

// The chooser popup: six choices in two rows under the skin button; black is see-through.
class CWndReplaceSkin : public DuiLib::CWindowWnd {
 public:
  static constexpr int kWidth = 220;
  static constexpr int kHeight = 119;

  CWndReplaceSkin(DuiLib::INotifyUI* notifier, int selected)
      : m_pNotifier(notifier), m_nSelected(selected) {}
  // The skin of a choice; 0 for a control that is none.
  int IndexOf(DuiLib::CControlUI* option) const;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndReplaceSkin"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();

  DuiLib::CPaintManagerUI m_pm;
  DuiLib::INotifyUI* m_pNotifier;
  std::map<DuiLib::CControlUI*, int> m_options;
  int m_nSelected;
};

// Owns the chooser: made on first use, hidden when it loses the focus, shown again next time.
class CMgrWndReplaceSkin : public CMgrPageBase {
 public:
  CMgrWndReplaceSkin(HWND* ownerWindow, VideoSource** videoSource);
  ~CMgrWndReplaceSkin() override;
  // anchor: the skin button's top-left corner in the main window's client area.
  void ShowSkinWindow(POINT anchor, DuiLib::INotifyUI* notifier, const int& skin);
  void HideSkinWindow();
  CWndReplaceSkin* GetWindow() const { return m_pWnd; }

 private:
  CWndReplaceSkin* m_pWnd = nullptr;
};

class CMgrSkinSwitch {
 public:
  CMgrSkinSwitch(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager, VideoSource** videoSource,
                 VideoBackgroundHandOff handOff);
  void SetCurrentSkinIndex(int skin) { m_nSkinIndex = skin; }
  int GetCurrentSkinIndex() const { return m_nSkinIndex; }
  // The chooser under the anchor, telling the notifier of its choices.
  void ShowSkinWindow(POINT anchor, DuiLib::INotifyUI* notifier);
  // The pointer over a choice shows that skin without keeping it.
  void PreviewSkin(DuiLib::CControlUI* option);
  // The pointer left the choice: back to the kept skin.
  void RestoreSkin();
  // A click on a choice: reported, kept in the settings and shown.
  void ApplySelectedSkin(DuiLib::CControlUI* option);
  CMgrWndReplaceSkin& GetChooser() { return m_mgrWndReplaceSkin; }

 private:
  int IndexOf(DuiLib::CControlUI* option) const;

  CMgrWndReplaceSkin m_mgrWndReplaceSkin;
  CMgrReplaceSkinExe m_mgrReplaceSkinExe;
  int m_nSkinIndex = 0;
};
