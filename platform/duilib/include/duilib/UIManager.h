#pragma once
// The paint manager: one per window. It owns the control tree of its window, turns window
// messages into control events (mouse, keys, focus, timers), delivers notifications to the
// window's notifiers, lays the tree out and paints it into the window's surface. Resources
// (layouts and images) come from the resource archive, else from the resource folder.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "duilib/UIControl.h"

namespace DuiLib {

namespace internal {
class ToolTipWnd;
struct ImageSurface;  // the renderer's own form of the pixels
}  // namespace internal

// A decoded picture: premultiplied 32-bit pixels.
struct TImageInfo {
  internal::ImageSurface* surface = nullptr;
  int nX = 0;
  int nY = 0;
  bool alphaChannel = false;
  ~TImageInfo();
};

struct TFontInfo {
  CDuiString sFontName;
  int iSize = 12;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
  HFONT hFont = nullptr;
};

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // --- process-wide resources
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  // The program folder, ending with a separator.
  static CDuiString GetInstancePath();
  static void SetResourcePath(const wchar_t* path);
  static const CDuiString& GetResourcePath();
  // The archive that layouts and images are read from; with cached true it stays open.
  static void SetResourceZip(const wchar_t* path, bool cachedResourceZip = false);
  static void SetResourceZip(const void* data, unsigned int size);
  static const CDuiString& GetResourceZip();
  // A resource's bytes: the archive first (name with "\" or "/", letter case ignored), then
  // the resource folder, then the name as a path of its own.
  static bool LoadResource(const wchar_t* name, std::string& bytes);
  // The thread's message loop until WM_QUIT; the pre-message filters run first.
  static void MessageLoop();
  static bool TranslateMessage(const MSG* msg);

  // --- per window
  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  HDC GetPaintDC() const { return m_hDcPaint; }
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_pRoot; }
  bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Forgets a control that is being deleted.
  void ReapObjects(CControlUI* control);
  // Deletes a removed control once the event being handled is over.
  void AddDelayedCleanup(CControlUI* control);
  void RenameControl(CControlUI* control, const CDuiString& oldName);

  POINT GetMousePos() const { return m_ptLastMousePos; }
  SIZE GetClientSize() const;
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox() { return m_rcSizeBox; }
  void SetSizeBox(const RECT& rc) { m_rcSizeBox = rc; }
  RECT& GetCaptionRect() { return m_rcCaption; }
  void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }

  // A second manager (a drop-down's) takes the fonts and default attributes it lacks from
  // the parent manager.
  void UseParentResource(CPaintManagerUI* parent) { m_pParentResourcePM = parent; }
  CPaintManagerUI* GetParentResource() const { return m_pParentResourcePM; }

  // --- fonts: index -1 is the default font
  HFONT AddFont(const wchar_t* name, int size, bool bold, bool underline, bool italic);
  HFONT AddFontAt(int index, const wchar_t* name, int size, bool bold, bool underline, bool italic);
  void SetDefaultFont(const wchar_t* name, int size, bool bold, bool underline, bool italic);
  TFontInfo* GetDefaultFontInfo();
  TFontInfo* GetFontInfo(int index);
  HFONT GetFont(int index);
  int GetFontIndex(HFONT font);
  int GetCustomFontCount() const { return static_cast<int>(m_aCustomFonts.size()); }
  DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
  void SetDefaultFontColor(DWORD color) { m_dwDefaultFontColor = color; }
  DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
  void SetDefaultDisabledColor(DWORD color) { m_dwDefaultDisabledColor = color; }

  // --- images (cached per process by name)
  const TImageInfo* GetImage(const wchar_t* bitmap);
  const TImageInfo* GetImageEx(const wchar_t* bitmap, const wchar_t* type = nullptr,
                               DWORD mask = 0);
  const TImageInfo* AddImage(const wchar_t* bitmap, const wchar_t* type = nullptr, DWORD mask = 0);
  bool RemoveImage(const wchar_t* bitmap);
  void RemoveAllImages();
  // A resource folder whose pictures stand in for those of the same name (a colour skin's
  // copies); empty for none. A change reloads every picture and repaints every window.
  static void SetImageOverlay(const wchar_t* folder);
  static const std::wstring& GetImageOverlay();
  // Colours that stand in for others while a colour skin shows: a colour whose red, green and
  // blue are a key's is painted as that key's value, with its own alpha; empty for none. A
  // change repaints every window.
  static void SetColorOverlay(const std::map<DWORD, DWORD>& colors);
  // The colour painted for color.
  static DWORD GetOverlayColor(DWORD color);

  // --- default attributes per control class, from the layout's Default elements
  void AddDefaultAttributeList(const wchar_t* controlName, const wchar_t* attributes);
  const wchar_t* GetDefaultAttributeList(const wchar_t* controlName) const;

  // --- option groups
  bool AddOptionGroup(const wchar_t* group, CControlUI* control);
  std::vector<CControlUI*>* GetOptionGroup(const wchar_t* group);
  void RemoveOptionGroup(const wchar_t* group, CControlUI* control);

  // --- focus, capture, timers
  CControlUI* GetFocus() const { return m_pFocus; }
  // focusWindow false: the keyboard focus has gone elsewhere already (from a native child laid
  // over the focused control) and stays there.
  void SetFocus(CControlUI* control, bool focusWindow = true);
  void SetFocusNeeded(CControlUI* control) { SetFocus(control); }
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_bMouseCapture; }
  bool SetTimer(CControlUI* control, UINT timerId, UINT elapse);
  bool KillTimer(CControlUI* control, UINT timerId);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

  // --- notifications
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  // Synchronous notifications reach every notifier in order before the call returns;
  // asynchronous ones are posted and delivered from the window's queue.
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, const wchar_t* message, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool async = false);

  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);

  // --- finding controls
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(const wchar_t* name) const;
  CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, const wchar_t* name) const;

  void Invalidate(RECT& rc);
  void NeedUpdate() { m_bUpdateNeeded = true; }
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  // Lays the tree out now when something changed since the last layout.
  void UpdateLayout();

  // Handles a message of the window; true when it did (lRes then holds the result).
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // The window that shows the hovered control's tooltip (null until the first one shows).
  HWND GetTooltipWindow() const;

 private:
  struct TimerInfo {
    CControlUI* sender;
    UINT localId;
    UINT_PTR winId;
  };
  void Paint();
  void ReleaseOffscreen();
  // Tab moves the focus to the next control that takes it, in layout order, round again.
  void FocusNextTabStop();
  void FireEvent(CControlUI* control, int type, POINT pt, WPARAM wParam = 0, LPARAM lParam = 0,
                 wchar_t key = 0);
  void SetHover(CControlUI* control, POINT pt);
  // Hands msg to every notifier still registered when its turn comes.
  void NotifyAll(TNotifyUI& msg);
  // Around every event and notification: controls are not deleted while one is running.
  void BeginDispatch();
  void EndDispatch();
  void ShowToolTip();
  void HideToolTip();

  HWND m_hWndPaint = nullptr;
  HDC m_hDcPaint = nullptr;
  HDC m_hDcOffscreen = nullptr;
  HBITMAP m_hbmpOffscreen = nullptr;
  HGDIOBJ m_hbmpOffscreenOld = nullptr;
  void* m_pOffscreenBits = nullptr;
  SIZE m_szOffscreen{0, 0};
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  bool m_bMouseCapture = false;
  bool m_bMouseTracking = false;  // a WM_MOUSELEAVE is asked for
  bool m_bUpdateNeeded = false;
  bool m_bFirstLayout = true;
  POINT m_ptLastMousePos{-1, -1};
  SIZE m_szInitWindowSize{0, 0};
  SIZE m_szMinWindow{0, 0};
  SIZE m_szMaxWindow{0, 0};
  SIZE m_szRoundCorner{0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::vector<TNotifyUI> m_aAsyncNotify;
  std::vector<TimerInfo> m_aTimers;
  std::vector<CControlUI*> m_aDelayedCleanup;
  int m_nDispatching = 0;           // events and notifications now running
  bool m_bCleanupDeferred = false;  // a cleanup came while one was
  UINT_PTR m_uNextTimerId = 0x7F000000;
  std::map<std::wstring, CControlUI*> m_mNameHash;
  std::map<std::wstring, std::vector<CControlUI*>> m_mOptionGroup;
  std::map<std::wstring, CDuiString> m_DefaultAttrHash;
  std::map<int, TFontInfo> m_aCustomFonts;
  TFontInfo m_DefaultFont;
  CPaintManagerUI* m_pParentResourcePM = nullptr;
  bool m_bOwnDefaultFont = false;
  std::unique_ptr<internal::ToolTipWnd> m_pToolTip;
};

}  // namespace DuiLib
