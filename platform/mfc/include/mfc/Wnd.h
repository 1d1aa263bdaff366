#pragma once
// CWnd: an object bound to one window. Messages reach the object's WindowProc, whose default
// looks them up in the class's message map (the most derived class first) and passes the rest
// on to the default window procedure; derived windows declare a message map or override
// WindowProc (or OnCreate / OnDestroy) for the messages they handle.
#include "mfc/String.h"
#include "win32/Gdi.h"
#include "win32/Window.h"

class CWnd;

// Run-time class information: a class's name, its base's information and, for classes made
// by name, a factory.
struct CRuntimeClass {
  const char* m_lpszClassName;
  const CRuntimeClass* m_pBaseClass;
  CWnd* (*m_pfnCreateObject)();
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  CWnd* CreateObject() const {
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
  }
};

// One handled message: the handler unpacks wParam and lParam for the class's member.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  LRESULT (*pfn)(CWnd* self, WPARAM wParam, LPARAM lParam);
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;  // ends with a zero message and a null handler
};

#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

#define DECLARE_DYNAMIC(theClass)             \
 public:                                      \
  static const CRuntimeClass class##theClass; \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(theClass) \
  DECLARE_DYNAMIC(theClass)         \
  static CWnd* CreateObject();

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                                                    \
  const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass), nullptr}; \
  const CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }

#define IMPLEMENT_DYNCREATE(theClass, baseClass)                                        \
  CWnd* theClass::CreateObject() { return new theClass; }                               \
  const CRuntimeClass theClass::class##theClass = {#theClass, RUNTIME_CLASS(baseClass), \
                                                   &theClass::CreateObject};            \
  const CRuntimeClass* theClass::GetRuntimeClass() const { return RUNTIME_CLASS(theClass); }

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                    \
  { 0, nullptr }                                                             \
  }                                                                          \
  ;                                                                          \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                               \
  }

// The entries, each unpacking the message for its member as the member's signature says.
#define AFX_MSG_ENTRY(msg, call)                               \
  {msg, [](CWnd* w, WPARAM wParam, LPARAM lParam) -> LRESULT { \
     auto* self = static_cast<ThisClass*>(w);                  \
     (void)self;                                               \
     (void)wParam;                                             \
     (void)lParam;                                             \
     call;                                                     \
   }},
#define AFX_POINT_OF(lParam)                                         \
  CPoint(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))), \
         static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam))))
#define ON_WM_CREATE() \
  AFX_MSG_ENTRY(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam)))
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, self->OnDestroy(); return 0)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, self->OnPaint(); return 0)
#define ON_WM_MOUSEMOVE()                                                                         \
  AFX_MSG_ENTRY(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)); \
                return 0)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave(); return 0)
#define ON_WM_LBUTTONDOWN()                                                           \
  AFX_MSG_ENTRY(WM_LBUTTONDOWN,                                                       \
                self->OnLButtonDown(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)); \
                return 0)
#define ON_WM_SETCURSOR()                                                                    \
  AFX_MSG_ENTRY(WM_SETCURSOR, return self->OnSetCursor(                                      \
                                  CWnd::FromHandlePermanent(reinterpret_cast<HWND>(wParam)), \
                                  LOWORD(static_cast<DWORD_PTR>(lParam)),                    \
                                  HIWORD(static_cast<DWORD_PTR>(lParam))))
#define ON_WM_MOVE()                                                                               \
  AFX_MSG_ENTRY(WM_MOVE, self->OnMove(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),  \
                                      static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))); \
                return 0)
#define ON_WM_WINDOWPOSCHANGING()                                                \
  AFX_MSG_ENTRY(WM_WINDOWPOSCHANGING,                                            \
                self->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); \
                return 0)
#define ON_WM_WINDOWPOSCHANGED()                                                \
  AFX_MSG_ENTRY(WM_WINDOWPOSCHANGED,                                            \
                self->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)); \
                return 0)
// A message whose member takes wParam and lParam as they come.
#define ON_MESSAGE(msg, member) AFX_MSG_ENTRY(msg, return self->member(wParam, lParam))

// A point in the client area of the window a mouse message came to.
struct CPoint : POINT {
  CPoint() : POINT{0, 0} {}
  CPoint(LONG px, LONG py) : POINT{px, py} {}
};

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                        int y, int width, int height, HWND parent, HMENU idOrMenu,
                        LPVOID param = nullptr);
  virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }  // NOLINT
  static CWnd* FromHandlePermanent(HWND hwnd);

  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, w, h, repaint);
  }
  void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
    MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
  }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return ::SendMessageW(m_hWnd, msg, wp, lp);
  }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    return ::PostMessageW(m_hWnd, msg, wp, lp);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  // Adds and removes style bits on the live window; SWP flags, when given, refresh its frame.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

  HWND m_hWnd = nullptr;

  static const CRuntimeClass classCWnd;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCWnd; }
  BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

 protected:
  // CWnd's own map is empty: every message it gets goes to the default procedure.
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // The message being handled, passed on to the default procedure.
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual int OnCreate(LPCREATESTRUCTW cs) { return static_cast<int>(Default()); }
  virtual void OnDestroy() { Default(); }
  // After WM_NCDESTROY; the object no longer has a window.
  virtual void PostNcDestroy() {}

 private:
  static LRESULT CALLBACK_Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  friend LPCWSTR AfxRegisterWndClass(UINT, HCURSOR, HBRUSH, HICON);
  struct Current {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  } current_{};
};

// A class name for windows that only need a style, cursor and background.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);
