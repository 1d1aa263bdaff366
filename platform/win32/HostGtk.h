#pragma once
// The GTK host's window and the state its files share. A top-level window is a GtkWindow holding
// a GtkFixed for its children; a child window is a GtkDrawingArea with its own native X11 window
// (the GL layer draws into it). GTK is used only on the process's main thread.
//   HostGtkWindow.cpp      making, showing, placing and painting the widget
//   HostGtkInput.cpp       pointer and keys to window messages, through the layer's input gate
//   HostGtkActivation.cpp  the desktop's focus, raising, and the modal hint
//   HostGtkWatch.cpp       the display-wide X event watcher
//   HostGtkDesktop.cpp     GTK's start, screen queries and the desktop
//   HostGtkDialogs.cpp     shell dialogs, message box and pointer shapes
#include <atomic>
#include <climits>
#include <set>

// Our headers first: X11's macros (Bool, Status, Region...) must not reach them.
#include "GdiInternal.h"
#include "WindowInternal.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace win32::detail {

// GTK's thread only: the window the pointer was last known to be over; the X windows of the
// hosts, top-level and child; the window of a tracked menu while it holds the pointer.
inline HWND g_pointerWindow = nullptr;
inline std::set<unsigned long> g_hostXids;
inline HWND g_pointerHolder = nullptr;

// GTK's thread only: the last press the host was given, its button 0 once a release of it came;
// and the time of the user's latest press, release, key, wheel turn or close through the window
// manager, which a window brought forward carries: a window manager that keeps programs from
// taking the focus unasked gives it to a window that comes in answer to the user. Before any,
// the program's start stands for it.
struct HeldPress {
  guint button = 0;
  guint32 time = GDK_CURRENT_TIME;
  double xRoot = 0, yRoot = 0;
};
inline HeldPress g_heldPress;
inline guint32 g_lastInputTime = GDK_CURRENT_TIME;

WPARAM MouseKeys(guint state);
LPARAM Point(double x, double y);
bool GtkCursorPos(POINT& pt);
// Sees every X event of the display before GTK does (HostGtkWatch.cpp); `xiOpcode` is the input
// extension's, -1 without it.
void WatchDisplay(Display* display, int xiOpcode);
std::unique_ptr<Host> CreateGtkHost(HWND hwnd);

class GtkHost : public Host {
 public:
  explicit GtkHost(HWND hwnd) : hwnd_(hwnd) {}
  ~GtkHost() override;

  // The window (HostGtkWindow.cpp).
  void Build(bool child, bool popup, GdkWindowTypeHint hint, GtkWidget* owner);
  GtkWidget* Fixed() const { return fixed_; }
  GtkWidget* Widget() const { return widget_; }
  void SetVisible(bool visible, bool activate) override;
  void SetIconic(bool iconic) override;
  void SetBounds(const RECT& r) override;
  void SetTitle(const std::wstring& title) override;
  void SetStyle(DWORD style, DWORD exStyle, bool desktopFrame) override;
  void Present(const RECT& dirty) override;
  void SetShape(const std::vector<RECT>* rects) override;
  void SetOpacity(BYTE alpha) override;
  void UsePerPixelAlpha() override;
  void Reparent(HWND parent) override;
  unsigned long NativeWindow() override { return xid_; }
  void AcceptFiles(bool accept) override;
  void BeginMoveDrag(POINT screen) override;
  bool ReportsActivation() const override { return !popup_; }
  bool IsProgramPopup() const override { return popup_; }
  bool ReportsCrossings() const override { return true; }

  // Activation (HostGtkActivation.cpp).
  void Activate() override;
  void TakeFocusIfUnset() override;
  void SetModal(bool modal) override;

  // Input (HostGtkInput.cpp).
  bool HoldsInput() const override { return grabbed_; }
  void GrabInput(bool grab) override;

 private:
  // The window.
  // Where a child window goes in its top-level window, and whether it shows.
  struct ChildPlace {
    GtkHost* host;
    GtkWidget* fixed;  // the top-level window's; null when it has none
    int x, y;
    bool shown;
  };
  void UpdateTree(bool reparent, bool hidden = false);
  // The window and its child windows, however deep, in the order they are put in.
  static void PlacesLocked(const Window& w, bool shown, std::vector<ChildPlace>& places);
  void Place(const ChildPlace& place, bool reparent);
  bool PaintSurface(cairo_t* cr, const RECT* clip) const;
  void PaintChild(const RECT* clip) const;
  void AskPosition(POINT& at, int width, int height);
  // No part of the window takes the pointer while it passes it through.
  void ApplyInputShape();
  static void OnFixedMap(GtkWidget*, GtkHost* self);
  // The desktop moves the window (no edge) or sizes it at an edge with the pointer, for the
  // press still held: a press let go before ends what it asked for, as on the system.
  void DragByDesktop(const GdkWindowEdge* edge);
  static bool IconicOnTheDesktop(GdkWindow* gw);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkHost* self);
  static void OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                         guint, GtkHost* self);
  static void OnRealize(GtkWidget* widget, GtkHost* self);
  static gboolean OnMap(GtkWidget* widget, GdkEvent*, GtkHost* self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, GtkHost* self);
  static gboolean OnState(GtkWidget* widget, GdkEventWindowState* e, GtkHost* self);

  // Activation.
  void BringForward();
  void Raise();
  static bool ProgramHasFocus();
  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, GtkHost* self);
  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, GtkHost* self);

  // Input.
  void TryGrab();
  bool Contains(double x, double y) const;
  UINT ClassStyle() const;
  void PointerMoved(double x, double y, double xRoot, double yRoot, guint state) const;
  static void PointerOver(HWND over);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkHost* self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, GtkHost* self);
  static void OnCommit(GtkIMContext*, const gchar* text, GtkHost* self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* e, GtkHost* self);
  static void NoteInputTime(guint32 time);
  static void NoteButton(const GdkEventButton* e);
  bool ButtonDown(guint button) const;
  // A press or release for this window at a point of its own.
  gboolean Button(GdkEventButton* e, double x, double y);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, GtkHost* self);
  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, GtkHost* self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, GtkHost* self);

  static constexpr guint kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;

  HWND hwnd_;
  bool child_ = false;
  bool acceptsFiles_ = false;
  bool ignoreConfigure_ = false;
  // Where the window was before our last move, and where it is now as far as we know.
  POINT staleAt_{INT_MIN, INT_MIN};
  POINT shownAt_{INT_MIN, INT_MIN};
  bool popup_ = false;
  bool modal_ = false;
  bool passesPointer_ = false;
  bool wantGrab_ = false;
  std::atomic<bool> grabbed_{false};
  guint grabRetry_ = 0;   // the pending retry of a refused grab
  guint focusCheck_ = 0;  // the pending look at a focus that went out
  bool iconic_ = false;
  GtkWidget* widget_ = nullptr;
  GtkWidget* input_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  GtkIMContext* im_ = nullptr;
  unsigned long xid_ = 0;
};

}  // namespace win32::detail
