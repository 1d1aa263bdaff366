// The GTK host: a top-level window is a GtkWindow holding a GtkFixed for its children; a child
// window is a GtkDrawingArea with its own native X11 window (the GL layer draws into it).
// Both paint the window's backing surface; input becomes window messages. GTK is used only on
// the process's main thread.
// GTK draws a native child window's widget within its top-level's paint pass, into the
// top-level's own surface, which the child's X window covers: a child's surface is therefore put
// into its X window by the host itself.
#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

// Our headers first: X11's macros (Bool, Status, Region...) must not reach them.
#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/DragDrop.h"
#include "win32/Input.h"
#include "win32/Strings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace win32::detail {
namespace {

constexpr guint kGrabRetryMs = 20;

bool GtkCursorPos(POINT& pt);

std::once_flag g_gtkOnce;
bool g_gtkOk = false;
int g_screenW = 1280, g_screenH = 1024;
// The window the pointer was last known to be over (GTK's thread only).
HWND g_pointerWindow = nullptr;
// The X windows of the hosts, top-level and child (GTK's thread only).
std::set<unsigned long> g_hostXids;
// The window of a tracked menu while it holds the pointer (GTK's thread only).
HWND g_pointerHolder = nullptr;

WPARAM MouseKeys(guint state) {
  WPARAM k = 0;
  if (state & GDK_BUTTON1_MASK) k |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) k |= MK_RBUTTON;
  if (state & GDK_BUTTON2_MASK) k |= MK_MBUTTON;
  if (state & GDK_SHIFT_MASK) k |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) k |= MK_CONTROL;
  return k;
}

LPARAM Point(double x, double y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                    static_cast<WORD>(static_cast<SHORT>(y)));
}

class GtkHost : public Host {
 public:
  explicit GtkHost(HWND hwnd) : hwnd_(hwnd) {}

  // A transient popup (a menu, a drop-down list, a tooltip) is left out of the window manager's
  // management: placed exactly, with no frame, never given the focus by it. Its type tells
  // compositors what it is. Any other owned window is told to the window manager as its owner's,
  // which keeps it above the owner.
  void Build(bool child, bool popup, GdkWindowTypeHint hint, GtkWidget* owner) {
    child_ = child;
    popup_ = popup && !child;
    if (child) {
      widget_ = gtk_drawing_area_new();
      input_ = widget_;
    } else {
      widget_ = gtk_window_new(popup_ ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
      gtk_widget_set_app_paintable(widget_, TRUE);
      if (popup_) {
        gtk_window_set_type_hint(GTK_WINDOW(widget_), hint);
      } else {
        // The program places its windows itself: the place is told as the user's own, which a
        // window manager keeps instead of choosing one.
        GdkGeometry unused{};
        gtk_window_set_geometry_hints(GTK_WINDOW(widget_), nullptr, &unused, GDK_HINT_USER_POS);
        if (owner != nullptr) gtk_window_set_transient_for(GTK_WINDOW(widget_), GTK_WINDOW(owner));
      }
      fixed_ = gtk_fixed_new();
      gtk_container_add(GTK_CONTAINER(widget_), fixed_);
      gtk_widget_show(fixed_);
      input_ = widget_;
      g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
      g_signal_connect(widget_, "configure-event", G_CALLBACK(OnConfigure), this);
      g_signal_connect(widget_, "window-state-event", G_CALLBACK(OnState), this);
      // A popup's activation is the program's own (it holds the input while active).
      if (!popup_) {
        g_signal_connect(widget_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
        g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
      }
      g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKey), this);
      g_signal_connect(widget_, "key-release-event", G_CALLBACK(OnKey), this);
      im_ = gtk_im_multicontext_new();
      g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
    }
    g_object_ref_sink(widget_);
    gtk_widget_add_events(input_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                      GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                      GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                      GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(input_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(input_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(input_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(input_, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(input_, "enter-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(input_, "leave-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(widget_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(widget_, "map-event", G_CALLBACK(OnMap), this);
  }

  ~GtkHost() override {
    GrabInput(false);
    if (xid_ != 0) g_hostXids.erase(xid_);
    if (focusCheck_ != 0) g_source_remove(focusCheck_);
    if (im_ != nullptr) g_object_unref(im_);
    g_signal_handlers_disconnect_matched(widget_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
    g_signal_handlers_disconnect_matched(input_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }

  GtkWidget* Fixed() const { return fixed_; }
  GtkWidget* Widget() const { return widget_; }

  void SetVisible(bool visible, bool activate) override {
    if (!visible) {
      gtk_widget_hide(widget_);
      if (child_) UpdateTree(false, true);
      return;
    }
    if (child_) {
      UpdateTree(false);
      return;
    }
    if (popup_) {
      gtk_widget_show(widget_);
      Raise();
      return;
    }
    gtk_window_set_focus_on_map(GTK_WINDOW(widget_), activate && !iconic_);
    // Presenting raises the window, and would bring a minimised one back: it only shows.
    if (activate && !iconic_)
      Present();
    else
      gtk_widget_show(widget_);
  }

  // Raises and activates the window, its owned windows staying above it: a window manager
  // keeps them there, and on a bare display the program does.
  void Present() {
    gtk_window_present(GTK_WINDOW(widget_));
    std::vector<GtkHost*> owned;
    {
      std::lock_guard lock(WindowsMutex());
      CollectOwned(hwnd_, owned);
    }
    for (GtkHost* host : owned) host->Raise();
  }

  // The visible windows `owner` owns, however deep, in the order they are to be raised.
  static void CollectOwned(HWND owner, std::vector<GtkHost*>& out) {
    for (HWND o : OwnedWindowsLocked(owner)) {
      Window* w = FindWindowLocked(o);
      if (w == nullptr || !w->visible || !w->host) continue;
      if (auto* host = dynamic_cast<GtkHost*>(w->host.get())) out.push_back(host);
      CollectOwned(o, out);
    }
  }

  void SetIconic(bool iconic) override {
    if (child_) return;
    iconic_ = iconic;
    if (iconic)
      gtk_window_iconify(GTK_WINDOW(widget_));
    else
      gtk_window_deiconify(GTK_WINDOW(widget_));
  }

  void SetBounds(const RECT& r) override {
    const int w = std::max<LONG>(1, r.right - r.left), h = std::max<LONG>(1, r.bottom - r.top);
    if (child_) {
      gtk_widget_set_size_request(widget_, w, h);
      UpdateTree(false);
    } else {
      ignoreConfigure_ = true;
      staleAt_ = shownAt_;
      shownAt_ = POINT{r.left, r.top};
      gtk_window_move(GTK_WINDOW(widget_), r.left, r.top);
      gtk_window_resize(GTK_WINDOW(widget_), w, h);
      gtk_widget_set_size_request(fixed_, 1, 1);
      // A hidden window that showed before would show again where it was (GTK applies a move
      // made meanwhile only to a window it places itself): its native window goes there now.
      GdkWindow* gw = gtk_widget_get_window(widget_);
      if (gw != nullptr && !gtk_widget_get_mapped(widget_))
        gdk_window_move_resize(gw, r.left, r.top, w, h);
    }
  }

  void SetTitle(const std::wstring& title) override {
    if (!child_) gtk_window_set_title(GTK_WINDOW(widget_), win32::ToUtf8(title).c_str());
  }

  void SetStyle(DWORD, DWORD exStyle, bool desktopFrame) override {
    if (child_) return;
    if (popup_) {
      if (exStyle & WS_EX_LAYERED) UsePerPixelAlpha();
      return;
    }
    GtkWindow* win = GTK_WINDOW(widget_);
    gtk_window_set_decorated(win, desktopFrame);
    gtk_window_set_skip_taskbar_hint(win, (exStyle & WS_EX_TOOLWINDOW) != 0);
    gtk_window_set_keep_above(win, (exStyle & WS_EX_TOPMOST) != 0);
    gtk_window_set_resizable(win, TRUE);
    // A layered window may get its pictures pushed: it needs the visual before it is shown.
    if (exStyle & WS_EX_LAYERED) UsePerPixelAlpha();
  }

  void Present(const RECT& r) override {
    if (child_)
      PaintChild(&r);
    else
      gtk_widget_queue_draw_area(widget_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  void Activate() override {
    if (popup_)
      Raise();
    else if (!child_)
      Present();
  }

  // Above every other window, as a popup shows on the system; a managed window asks its window
  // manager, which keeps the stacking rules.
  void Raise() {
    if (GdkWindow* gw = gtk_widget_get_window(widget_); gw != nullptr && gdk_window_is_visible(gw))
      gdk_window_raise(gw);
  }

  void SetShape(const std::vector<RECT>* rects) override {
    if (rects == nullptr) {
      gtk_widget_shape_combine_region(widget_, nullptr);
      return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const RECT& r : *rects) {
      cairo_rectangle_int_t cr{r.left, r.top, r.right - r.left, r.bottom - r.top};
      cairo_region_union_rectangle(region, &cr);
    }
    gtk_widget_shape_combine_region(widget_, region);
    cairo_region_destroy(region);
  }

  void SetOpacity(BYTE alpha) override {
    // GDK keeps it as _NET_WM_WINDOW_OPACITY, for a compositor to apply.
    if (!child_) gtk_widget_set_opacity(widget_, alpha / 255.0);
  }

  void UsePerPixelAlpha() override {
    if (child_) return;
    GdkScreen* screen = gtk_widget_get_screen(widget_);
    GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
    // The alpha shows only through a compositor, and the visual is fixed when the native window
    // is made; otherwise the shape alone cuts out the clear pixels.
    if (visual == nullptr || !gdk_screen_is_composited(screen) || gtk_widget_get_realized(widget_))
      return;
    gtk_widget_set_visual(widget_, visual);
  }

  bool HoldsInput() const override { return grabbed_; }

  void GrabInput(bool grab) override {
    wantGrab_ = grab && !child_;
    if (wantGrab_) {
      TryGrab();
      return;
    }
    if (grabRetry_ != 0) g_source_remove(grabRetry_);
    grabRetry_ = 0;
    if (grabbed_) {
      gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(widget_)));
      grabbed_ = false;
      if (g_pointerHolder == hwnd_) g_pointerHolder = nullptr;
    }
  }

  void TakeFocusIfUnset() override {
    if (!IsMainThread()) return;
    GdkWindow* gw = gtk_widget_get_window(widget_);
    if (child_ || popup_ || gw == nullptr || !GDK_IS_X11_WINDOW(gw) || !gdk_window_is_viewable(gw))
      return;
    Display* d = GDK_WINDOW_XDISPLAY(gw);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus != PointerRoot && focus != None && focus != DefaultRootWindow(d)) return;
    GdkDisplay* display = gdk_window_get_display(gw);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(d, xid_, RevertToParent, gdk_x11_get_server_time(gw));
    gdk_x11_display_error_trap_pop_ignored(display);
  }

  void SetOwnerDisabled(bool disabled) override {
    if (child_ || popup_ || disabled == ownerDisabled_) return;
    ownerDisabled_ = disabled;
    // The window manager then gives the owner's focus to this window, as the system does.
    if (GdkWindow* gw = gtk_widget_get_window(widget_)) gdk_window_set_modal_hint(gw, disabled);
  }

  // A window can be grabbed only once it is on the screen: tried again when it is mapped. The
  // display refuses a grab while another client holds the pointer (a button still down
  // elsewhere): tried again shortly, for as long as the grab is wanted.
  void TryGrab() {
    GdkWindow* gw = gtk_widget_get_window(widget_);
    if (!wantGrab_ || grabbed_ || gw == nullptr || !gdk_window_is_viewable(gw)) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget_));
    grabbed_ = gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr,
                             nullptr, nullptr) == GDK_GRAB_SUCCESS;
    if (grabbed_) g_pointerHolder = hwnd_;
    if (grabbed_ || grabRetry_ != 0) return;
    grabRetry_ = g_timeout_add(
        kGrabRetryMs,
        [](gpointer self) -> gboolean {
          auto* host = static_cast<GtkHost*>(self);
          host->grabRetry_ = 0;
          host->TryGrab();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void Reparent(HWND) override {
    if (child_) UpdateTree(true);
  }

  // Every child window, however deep, lies directly in its top-level window's GtkFixed, so a
  // child's descendants follow its place, its parent and its visibility by hand: this window
  // and everything below it are placed again (taken out and put back in when reparenting),
  // and shown only while they and all their ancestors are visible.
  void UpdateTree(bool reparent, bool hidden = false) {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd_);
    if (w == nullptr) return;
    bool shown = !hidden;
    for (Window* a = w; a != nullptr && (a->style & WS_CHILD); a = FindWindowLocked(a->parent))
      shown = shown && a->visible;
    Update(*w, reparent, shown);
  }

  static void Update(Window& w, bool reparent, bool shown) {
    auto* host = static_cast<GtkHost*>(w.host.get());
    if (host == nullptr || !host->child_) return;
    if (reparent)
      if (GtkWidget* p = gtk_widget_get_parent(host->widget_))
        gtk_container_remove(GTK_CONTAINER(p), host->widget_);
    host->PlaceChild();
    if (shown)
      gtk_widget_show(host->widget_);
    else
      gtk_widget_hide(host->widget_);
    // The bottom of the stacking order first: later ones lie above.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
      if (Window* c = FindWindowLocked(*it); c != nullptr && (c->style & WS_CHILD))
        Update(*c, reparent, shown && c->visible);
  }

  unsigned long NativeWindow() override { return xid_; }

  void AcceptFiles(bool accept) override {
    if (child_) return;
    if (accept == acceptsFiles_) return;
    acceptsFiles_ = accept;
    if (accept) {
      static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
      gtk_drag_dest_set(widget_, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
      g_signal_connect(widget_, "drag-data-received", G_CALLBACK(OnDragData), this);
    } else {
      gtk_drag_dest_unset(widget_);
      g_signal_handlers_disconnect_by_func(widget_, reinterpret_cast<gpointer>(OnDragData), this);
    }
  }
  bool ReportsActivation() const override { return !popup_; }
  bool IsProgramPopup() const override { return popup_; }
  bool ReportsCrossings() const override { return true; }

  // Puts a child into its top-level ancestor's GtkFixed at its offset in that window.
  void PlaceChild() {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd_);
    if (w == nullptr) return;
    int x = w->rect.left, y = w->rect.top;
    Window* p = FindWindowLocked(w->parent);
    while (p != nullptr && (p->style & WS_CHILD)) {
      x += p->rect.left;
      y += p->rect.top;
      p = FindWindowLocked(p->parent);
    }
    if (p == nullptr || !p->host) return;
    GtkWidget* fixed = static_cast<GtkHost*>(p->host.get())->Fixed();
    if (fixed == nullptr) return;
    if (gtk_widget_get_parent(widget_) == nullptr)
      gtk_fixed_put(GTK_FIXED(fixed), widget_, x, y);
    else
      gtk_fixed_move(GTK_FIXED(fixed), widget_, x, y);
  }

 private:
  // Paints the window's surface, or the part of it within `clip`, through `cr`.
  bool PaintSurface(cairo_t* cr, const RECT* clip) const {
    std::shared_ptr<gdi::Bitmap> s;
    if (WindowLayeredPicture(hwnd_, s)) {
      // Premultiplied like cairo's own ARGB32: the pixels replace what is there.
      gdi::PixelLock hold(*s);
      cairo_surface_t* img = cairo_image_surface_create_for_data(s->bits, CAIRO_FORMAT_ARGB32,
                                                                 s->width, s->height, s->stride);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr, img, 0, 0);
      cairo_paint(cr);
      cairo_surface_destroy(img);
      return true;
    }
    HWND owner;
    if (!WindowSurface(hwnd_, s, owner) || s->width == 0 || s->height == 0) return false;
    gdi::PixelLock hold(*s);
    cairo_surface_t* img = cairo_image_surface_create_for_data(s->bits, CAIRO_FORMAT_RGB24,
                                                               s->width, s->height, s->stride);
    if (clip != nullptr) {
      cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left,
                      clip->bottom - clip->top);
      cairo_clip(cr);
    }
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(img);
    return true;
  }

  // Puts a child's surface straight into its own X window.
  void PaintChild(const RECT* clip) const {
    GdkWindow* gw = gtk_widget_get_window(widget_);
    if (gw == nullptr || !GDK_IS_X11_WINDOW(gw) || !gdk_window_has_native(gw) ||
        !gdk_window_is_viewable(gw))
      return;
    Display* display = GDK_WINDOW_XDISPLAY(gw);
    cairo_surface_t* target = cairo_xlib_surface_create(
        display, GDK_WINDOW_XID(gw), GDK_VISUAL_XVISUAL(gdk_window_get_visual(gw)),
        gdk_window_get_width(gw), gdk_window_get_height(gw));
    cairo_t* cr = cairo_create(target);
    PaintSurface(cr, clip);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    XFlush(display);
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkHost* self) {
    self->PaintSurface(cr, nullptr);
    // A child's draw comes with its top-level's paint pass (on its expose too), and what it
    // drew there lies under the child's X window.
    if (self->child_) self->PaintChild(nullptr);
    return FALSE;
  }

  // Only local files are passed on, each name whole, in the order of the list.
  static void OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                         guint, GtkHost* self) {
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) return;
    std::vector<std::wstring> files;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
      if (path == nullptr) continue;
      files.push_back(win32::FromUtf8(path));
      g_free(path);
    }
    g_strfreev(uris);
    if (!files.empty()) win32::PostDroppedFiles(self->hwnd_, files);
  }

  static void OnRealize(GtkWidget* widget, GtkHost* self) {
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (gw == nullptr) return;
    if (self->child_) gdk_window_ensure_native(gw);
    // Pointer moves are handed on as they come. GDK would hold the last one back until its
    // frame clock's turn, which never comes while the display keeps sending (a mouse that
    // keeps moving while the program is busy): a menu would not follow the pointer.
    gdk_window_set_event_compression(gw, FALSE);
    if (GDK_IS_X11_WINDOW(gw)) {
      self->xid_ = gdk_x11_window_get_xid(gw);
      g_hostXids.insert(self->xid_);
    }
    // GTK sets its own modal state when it makes the window.
    if (self->ownerDisabled_) gdk_window_set_modal_hint(gw, TRUE);
    if (self->im_ != nullptr) gtk_im_context_set_client_window(self->im_, gw);
  }

  static gboolean OnMap(GtkWidget* widget, GdkEvent*, GtkHost* self) {
    self->TryGrab();
    // A window manager frames a window before it shows: the place where it put the frame is
    // told by no event when it is where the window asked to be, and the events before may
    // tell the frame's first place. Where the window shows now is asked.
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (!self->child_ && gw != nullptr) {
      GdkEventConfigure shown{};
      shown.type = GDK_CONFIGURE;
      shown.window = gw;
      shown.send_event = TRUE;
      gdk_window_get_origin(gw, &shown.x, &shown.y);
      shown.width = gdk_window_get_width(gw);
      shown.height = gdk_window_get_height(gw);
      OnConfigure(widget, &shown, self);
    }
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkHost* self) {
    PostMessageW(self->hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, GtkHost* self) {
    bool moved = false, sized = false;
    RECT r{};
    POINT at{e->x, e->y};
    // Until the desktop has our own move, an event at the old place is a stale one; any other
    // place is the desktop's move (or ours arriving), which ends the wait.
    const bool stale =
        self->ignoreConfigure_ && at.x == self->staleAt_.x && at.y == self->staleAt_.y;
    if (!stale) {
      self->ignoreConfigure_ = false;
      self->AskPosition(at, e->width, e->height);
    }
    {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(self->hwnd_);
      if (w == nullptr || w->iconic) return FALSE;
      r = RECT{at.x, at.y, at.x + e->width, at.y + e->height};
      moved = r.left != w->rect.left || r.top != w->rect.top;
      sized = r.right - r.left != w->rect.right - w->rect.left ||
              r.bottom - r.top != w->rect.bottom - w->rect.top;
      if (stale && !sized) moved = false;
      if (!moved && !sized) return FALSE;
      if (sized) {
        w->rect = RECT{w->rect.left, w->rect.top, w->rect.left + e->width, w->rect.top + e->height};
      }
      if (moved) OffsetRect(&w->rect, r.left - w->rect.left, r.top - w->rect.top);
      r = w->rect;
      if (!w->zoomed) w->normalRect = r;
      ResizeSurface(*w);
      if (sized) {
        w->invalid = RECT{0, 0, r.right - r.left, r.bottom - r.top};
        w->hasInvalid = true;
      }
    }
    self->ignoreConfigure_ = false;
    self->shownAt_ = POINT{r.left, r.top};
    if (moved) CallProc(self->hwnd_, WM_MOVE, 0, Point(r.left, r.top));
    if (sized)
      CallProc(self->hwnd_, WM_SIZE, IsZoomed(self->hwnd_) ? SIZE_MAXIMIZED : SIZE_RESTORED,
               Point(r.right - r.left, r.bottom - r.top));
    WakeThread(CurrentThreadId());
    return FALSE;
  }

  // A move by the desktop (a drag) is offered to the window as a position change it may
  // correct; a corrected position is given back to the desktop.
  void AskPosition(POINT& at, int width, int height) {
    {
      std::lock_guard lock(WindowsMutex());
      Window* w = FindWindowLocked(hwnd_);
      if (w == nullptr || (w->rect.left == at.x && w->rect.top == at.y)) return;
    }
    WINDOWPOS pos{hwnd_, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE};
    CallProc(hwnd_, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (pos.x == at.x && pos.y == at.y) return;
    at = POINT{pos.x, pos.y};
    gtk_window_move(GTK_WINDOW(widget_), at.x, at.y);
  }

  void BeginMoveDrag(POINT) override {
    POINT pointer{};
    if (child_ || !GtkCursorPos(pointer)) return;
    gtk_window_begin_move_drag(GTK_WINDOW(widget_), 1, pointer.x, pointer.y, GDK_CURRENT_TIME);
  }

  static gboolean OnState(GtkWidget* widget, GdkEventWindowState* e, GtkHost* self) {
    if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) || self->popup_) return FALSE;
    const bool iconic = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // GDK takes any unmapping it did not ask for as the desktop's minimising: a hide followed
    // at once by a show brings the hide's unmapping after the show. Only a window the window
    // manager keeps as iconic is one.
    if (iconic && !IconicOnTheDesktop(gtk_widget_get_window(widget))) return FALSE;
    if (iconic != (IsIconic(self->hwnd_) != FALSE))
      PostMessageW(self->hwnd_, WM_SYSCOMMAND, iconic ? SC_MINIMIZE : SC_RESTORE, 0);
    return FALSE;
  }

  // Whether the window manager holds the window as iconic (its WM_STATE).
  static bool IconicOnTheDesktop(GdkWindow* gw) {
    if (gw == nullptr || !GDK_IS_X11_WINDOW(gw)) return false;
    Display* display = GDK_WINDOW_XDISPLAY(gw);
    const Atom property = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    gdk_x11_display_error_trap_push(gdk_window_get_display(gw));
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gw), property, 0, 2, False, property, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 1)
      iconic = reinterpret_cast<const long*>(data)[0] == 3;  // IconicState
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gw));
    if (data != nullptr) XFree(data);
    return iconic;
  }

  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, GtkHost* self) {
    if (self->im_ != nullptr) gtk_im_context_focus_in(self->im_);
    HostActivated(self->hwnd_, true);
    return FALSE;
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, GtkHost* self) {
    if (self->im_ != nullptr) gtk_im_context_focus_out(self->im_);
    // The focus set anew goes out and comes back in one batch of events (the pointer's focus
    // giving way to a window's): only a focus still away once the batch is through was lost.
    if (self->focusCheck_ == 0)
      self->focusCheck_ = g_idle_add(
          [](gpointer data) -> gboolean {
            auto* host = static_cast<GtkHost*>(data);
            host->focusCheck_ = 0;
            if (!gtk_window_is_active(GTK_WINDOW(host->widget_)))
              HostActivated(host->hwnd_, false, !ProgramHasFocus());
            return G_SOURCE_REMOVE;
          },
          self);
    return FALSE;
  }

  // Whether a window of the program (ours or a dialog of the toolkit's) has the desktop's focus.
  static bool ProgramHasFocus() {
    GList* tops = gtk_window_list_toplevels();
    bool focused = false;
    for (GList* l = tops; l != nullptr && !focused; l = l->next)
      focused = gtk_window_is_active(GTK_WINDOW(l->data));
    g_list_free(tops);
    return focused;
  }

  // Keys go to the window with the keyboard focus of this thread, else to the top-level window.
  HWND KeyTarget() const {
    HWND f = GetFocus();
    return f != nullptr && IsWindow(f) ? f : hwnd_;
  }

  static gboolean OnKey(GtkWidget*, GdkEventKey* e, GtkHost* self) {
    // A disabled window hears no keys, nor does one whose focus is in one.
    if (InputBlocked(self->hwnd_) || InputBlocked(self->KeyTarget())) return TRUE;
    const UINT vk = VirtualKeyFromKeysym(e->keyval);
    const bool down = e->type == GDK_KEY_PRESS;
    if (vk != 0)
      PostMessageW(self->KeyTarget(), down ? WM_KEYDOWN : WM_KEYUP, vk,
                   down ? 1 : static_cast<LPARAM>(0xC0000001u));
    if (self->im_ != nullptr) gtk_im_context_filter_keypress(self->im_, e);
    if (down && (vk == 0x08 || vk == 0x0D || vk == 0x1B || vk == 0x09))
      PostMessageW(self->KeyTarget(), WM_CHAR, vk, 1);
    return TRUE;
  }

  static void OnCommit(GtkIMContext*, const gchar* text, GtkHost* self) {
    if (InputBlocked(self->KeyTarget())) return;
    for (wchar_t c : win32::FromUtf8(text))
      PostMessageW(self->KeyTarget(), WM_CHAR, static_cast<WPARAM>(c), 1);
  }

  static gboolean OnButton(GtkWidget*, GdkEventButton* e, GtkHost* self) {
    const bool press = e->type == GDK_BUTTON_PRESS || e->type == GDK_2BUTTON_PRESS;
    if (e->type == GDK_3BUTTON_PRESS) return TRUE;
    // A disabled window takes no press: the window its modal loop shows comes to the front.
    if (InputBlocked(self->hwnd_)) {
      if (press)
        if (HWND instead = EnabledOwnedWindow(self->hwnd_)) SetForegroundWindow(instead);
      return TRUE;
    }
    // A press anywhere but in the active popup takes the activation from it, as a click
    // elsewhere does on the system, and goes on to what it was made on.
    if (press) {
      if (HWND popup = ActivePopup(); popup != nullptr) {
        const bool withinPopup = IsWithin(self->hwnd_, popup);
        if (!withinPopup || !self->Contains(e->x, e->y))
          DismissActivePopup(withinPopup ? nullptr : self->hwnd_);
      }
    }
    // Every press is hit-tested, as the system does: windows act on where a button went down.
    LRESULT hit = HTCLIENT;
    if (press && !self->child_ && (e->button == 1 || e->button == 3)) {
      const PressedButton pressed(e->button == 1 ? VK_LBUTTON : VK_RBUTTON);
      hit = SendMessageW(self->hwnd_, WM_NCHITTEST, 0, Point(e->x_root, e->y_root));
    }
    if (press && e->button == 1 && !self->child_) {
      GtkWindow* win = GTK_WINDOW(self->widget_);
      if (hit == HTCAPTION) {
        if (e->type == GDK_2BUTTON_PRESS) {
          SendMessageW(self->hwnd_, WM_NCLBUTTONDBLCLK, HTCAPTION, Point(e->x_root, e->y_root));
        } else {
          gtk_window_begin_move_drag(win, 1, static_cast<int>(e->x_root),
                                     static_cast<int>(e->y_root), e->time);
        }
        return TRUE;
      }
      static const std::pair<LRESULT, GdkWindowEdge> edges[] = {
          {HTLEFT, GDK_WINDOW_EDGE_WEST},
          {HTRIGHT, GDK_WINDOW_EDGE_EAST},
          {HTTOP, GDK_WINDOW_EDGE_NORTH},
          {HTBOTTOM, GDK_WINDOW_EDGE_SOUTH},
          {HTTOPLEFT, GDK_WINDOW_EDGE_NORTH_WEST},
          {HTTOPRIGHT, GDK_WINDOW_EDGE_NORTH_EAST},
          {HTBOTTOMLEFT, GDK_WINDOW_EDGE_SOUTH_WEST},
          {HTBOTTOMRIGHT, GDK_WINDOW_EDGE_SOUTH_EAST}};
      for (const auto& [code, edge] : edges) {
        if (hit == code) {
          gtk_window_begin_resize_drag(win, edge, 1, static_cast<int>(e->x_root),
                                       static_cast<int>(e->y_root), e->time);
          return TRUE;
        }
      }
    }
    UINT msg = 0;
    const bool dbl = e->type == GDK_2BUTTON_PRESS && (self->ClassStyle() & CS_DBLCLKS);
    switch (e->button) {
      case 1:
        msg = press ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        break;
      case 3:
        msg = press ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        break;
      case 2:
        msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
      default:
        return FALSE;
    }
    if (e->type == GDK_2BUTTON_PRESS && !dbl) return TRUE;  // the second press already came
    // The system moves the pointer onto a window before it is pressed there: a window that did
    // not hear it come (a warped pointer under a grab) hears it now.
    if (press && g_pointerWindow != self->hwnd_ && self->Contains(e->x, e->y)) {
      PointerOver(self->hwnd_);
      self->PointerMoved(e->x, e->y, e->x_root, e->y_root, e->state & ~kButtons);
    }
    PostMessageW(self->hwnd_, msg, MouseKeys(e->state), Point(e->x, e->y));
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, GtkHost* self) {
    // While a grab holds the pointer (a menu's, or the window manager's) the display tells no
    // window that the pointer went from it to another: the moves tell.
    // A button held keeps the pointer with its window, as a capture does.
    if (!(e->state & kButtons)) PointerOver(self->Contains(e->x, e->y) ? self->hwnd_ : nullptr);
    // A disabled window shows no hover.
    if (!InputBlocked(self->hwnd_)) self->PointerMoved(e->x, e->y, e->x_root, e->y_root, e->state);
    return TRUE;
  }

  static constexpr guint kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;

  // The window the pointer is over now (null: none of the program's), the one before told it
  // left.
  static void PointerOver(HWND over) {
    if (over == g_pointerWindow) return;
    if (g_pointerWindow != nullptr) HostPointerCrossed(g_pointerWindow, false);
    if (over != nullptr) HostPointerCrossed(over, true);
    g_pointerWindow = over;
  }

  void PointerMoved(double x, double y, double xRoot, double yRoot, guint state) const {
    // The window (or its parent) chooses the pointer's shape for the part it is over.
    const LRESULT hit =
        child_ ? HTCLIENT : SendMessageW(hwnd_, WM_NCHITTEST, 0, Point(xRoot, yRoot));
    SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
    PostMessageW(hwnd_, WM_MOUSEMOVE, MouseKeys(state), Point(x, y));
  }

  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, GtkHost* self) {
    // GTK's own grabs move no pointer, nor does a grab of the display taking it (a popup's, or
    // the window manager's): the pointer is where it was. When the grab ends the display tells
    // where it is.
    if (e->mode == GDK_CROSSING_GTK_GRAB || e->mode == GDK_CROSSING_GTK_UNGRAB ||
        e->mode == GDK_CROSSING_STATE_CHANGED || e->mode == GDK_CROSSING_GRAB)
      return FALSE;
    const bool inside = e->type == GDK_ENTER_NOTIFY;
    if (inside)
      g_pointerWindow = self->hwnd_;
    else if (g_pointerWindow == self->hwnd_)
      g_pointerWindow = nullptr;
    // A button pressed in the window keeps the pointer with it, as a capture does: the leave
    // comes again, as an ungrab, when the button is released outside.
    if (!inside && e->mode == GDK_CROSSING_NORMAL && (e->state & kButtons)) return FALSE;
    HostPointerCrossed(self->hwnd_, inside);
    // A window shown, moved or uncovered under a resting pointer gets no motion from the
    // display, only the crossing: it hears of the pointer as from a move, as windows expect.
    if (inside && !InputBlocked(self->hwnd_))
      self->PointerMoved(e->x, e->y, e->x_root, e->y_root, e->state);
    return FALSE;
  }

  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, GtkHost* self) {
    if (InputBlocked(self->hwnd_)) return TRUE;
    int delta = 0;
    if (e->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
    if (e->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
    if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * WHEEL_DELTA);
    if (delta == 0) return FALSE;
    PostMessageW(self->hwnd_, WM_MOUSEWHEEL,
                 MAKEWPARAM(static_cast<WORD>(MouseKeys(e->state)),
                            static_cast<WORD>(static_cast<SHORT>(delta))),
                 Point(e->x_root, e->y_root));
    return TRUE;
  }

  // Whether a point of the widget's own coordinates lies on the window.
  bool Contains(double x, double y) const {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd_);
    return w != nullptr && x >= 0 && y >= 0 && x < w->rect.right - w->rect.left &&
           y < w->rect.bottom - w->rect.top;
  }

  UINT ClassStyle() const {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd_);
    return w != nullptr ? w->cls.style : 0;
  }

  HWND hwnd_;
  bool child_ = false;
  bool acceptsFiles_ = false;
  bool ignoreConfigure_ = false;
  // Where the window was before our last move, and where it is now as far as we know.
  POINT staleAt_{INT_MIN, INT_MIN};
  POINT shownAt_{INT_MIN, INT_MIN};
  bool popup_ = false;
  bool ownerDisabled_ = false;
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

int g_xiOpcode = -1;

// A page view's X window is moved by the X server into one of ours while GDK keeps it a
// top-level of its own. The pointer leaving it for another of our windows has, for GDK, left the
// program, and GDK takes no enter from an inferior as the pointer coming back, nor one on a
// child window of ours (the video panel's): that window would get no motion until the pointer
// left the program and came again (no hover, no tooltip). While GDK has the pointer in none of
// the program's windows, such an enter is told to GDK as the pointer entering the top-level
// window from outside, where GDK finds the child under it itself.
void TellEnterFromForeignChild(XEvent* e) {
  int* detail = nullptr;
  ::Window* window = nullptr;
  double* x = nullptr;
  double* y = nullptr;
  double coreX = 0, coreY = 0;
  if (e->type == EnterNotify && e->xcrossing.mode == NotifyNormal) {
    detail = &e->xcrossing.detail;
    window = &e->xcrossing.window;
    coreX = e->xcrossing.x;
    coreY = e->xcrossing.y;
    x = &coreX;
    y = &coreY;
  } else if (e->type == GenericEvent && e->xcookie.extension == g_xiOpcode &&
             e->xcookie.evtype == XI_Enter && e->xcookie.data != nullptr) {
    auto* xi = static_cast<XIEnterEvent*>(e->xcookie.data);
    if (xi->mode == XINotifyNormal) {
      detail = &xi->detail;
      window = &xi->event;
      x = &xi->event_x;
      y = &xi->event_y;
    }
  }
  if (detail == nullptr) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* w = gdk_x11_window_lookup_for_display(display, *window);
  if (w == nullptr) return;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr || gdk_device_get_last_event_window(pointer) != nullptr) return;
  GdkWindow* top = gdk_window_get_toplevel(w);
  // The input extension's details have the core values.
  if (top == w) {
    if (*detail == NotifyInferior) *detail = NotifyAncestor;
    return;
  }
  // Coming from outside the top-level, the pointer entered it first: GDK has that enter and
  // finds the child itself. Only a pointer that left none of our windows for it (a page within
  // ours) has no such enter.
  if (g_pointerWindow != nullptr || g_hostXids.count(*window) == 0 || !GDK_IS_X11_WINDOW(top))
    return;
  for (GdkWindow* at = w; at != top && at != nullptr; at = gdk_window_get_parent(at))
    gdk_window_coords_to_parent(at, *x, *y, x, y);
  *window = GDK_WINDOW_XID(top);
  *detail = NotifyNonlinearVirtual;
  if (e->type == EnterNotify) {
    e->xcrossing.x = static_cast<int>(coreX);
    e->xcrossing.y = static_cast<int>(coreY);
    e->xcrossing.subwindow = 0;
  }
}

enum class Under { kOther, kHost, kProgram };

// What the pointer is over: a window of a host, another window of the program (a page, a
// toolkit dialog), or something else. The deepest window of the program decides.
Under UnderPointer(Display* d) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  Under under = Under::kOther;
  ::Window at = DefaultRootWindow(d);
  for (int depth = 0; depth < 32; ++depth) {
    ::Window root = 0, child = 0;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(d, at, &root, &child, &rx, &ry, &wx, &wy, &mask) || child == 0) break;
    at = child;
    if (g_hostXids.count(child) != 0)
      under = Under::kHost;
    else if (gdk_x11_window_lookup_for_display(display, child) != nullptr)
      under = Under::kProgram;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return under;
}

// A press anywhere on the display while a popup of the program is active: one that no host
// hears (on a page, on another program, on the bare screen) takes the activation from the
// popup all the same, and goes on to what it was made on.
void PressSeen(Display* d, int button) {
  if (button < 1 || button > 3 || ActivePopup() == nullptr) return;
  if (UnderPointer(d) == Under::kHost) return;
  // Not within the toolkit's event handling.
  PostCall(CurrentThreadId(), [] { DismissActivePopup(nullptr); });
}

// While a tracked menu holds the pointer, the program's windows that are no hosts (a page)
// would still hear presses: they are the menu's, as a press outside it, and end it.
bool TakenByTrackedMenu(::Window window, bool press, int button) {
  if (g_pointerHolder == nullptr || g_hostXids.count(window) != 0) return false;
  if (press && button >= 1 && button <= 3)
    PostMessageW(g_pointerHolder, WM_LBUTTONDOWN, 0, MAKELPARAM(0xFFFF, 0xFFFF));
  return true;
}

GdkFilterReturn WatchDisplay(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type == ButtonPress || e->type == ButtonRelease)
    return TakenByTrackedMenu(e->xbutton.window, e->type == ButtonPress,
                              static_cast<int>(e->xbutton.button))
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
  if (e->type == GenericEvent && e->xcookie.extension == g_xiOpcode && e->xcookie.data != nullptr) {
    switch (e->xcookie.evtype) {
      case XI_RawButtonPress:
        PressSeen(e->xcookie.display, static_cast<XIRawEvent*>(e->xcookie.data)->detail);
        return GDK_FILTER_REMOVE;
      case XI_ButtonPress:
      case XI_ButtonRelease: {
        auto* xi = static_cast<XIDeviceEvent*>(e->xcookie.data);
        return TakenByTrackedMenu(xi->event, e->xcookie.evtype == XI_ButtonPress, xi->detail)
                   ? GDK_FILTER_REMOVE
                   : GDK_FILTER_CONTINUE;
      }
      default:
        break;
    }
  }
  TellEnterFromForeignChild(e);
  return GDK_FILTER_CONTINUE;
}

// Every press on the display is seen, wherever it goes, without taking it from anyone (the
// toolkit has announced a version of the input extension that sends them also during grabs).
void WatchPresses(Display* d) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
}

// Nothing draws through GTK with GL here (the GL layer draws on a window's X11 surface itself).
// Yet GTK, opening a display whose root window does not hold the visuals an earlier GTK program
// chose (a new display, or one that reset when its last client left), loads a GL driver to choose
// them: Mesa and LLVM, which stay mapped for good. GTK reads this once, as it starts; it is set
// while the program loads, when no other thread can read the environment, and never over a
// user's own choice.
__attribute__((constructor)) void ChooseVisualsWithoutGl() { setenv("GDK_GL", "disable", 0); }

bool GtkAvailable() {
  if (!IsMainThread()) return true;  // decided by the main thread's first window
  std::call_once(g_gtkOnce, [] {
    g_gtkOk = gtk_init_check(nullptr, nullptr);
    if (!g_gtkOk) return;
    GdkDisplay* d = gdk_display_get_default();
    if (d != nullptr && GDK_IS_X11_DISPLAY(d)) {
      int event = 0, error = 0;
      if (!XQueryExtension(GDK_DISPLAY_XDISPLAY(d), "XInputExtension", &g_xiOpcode, &event, &error))
        g_xiOpcode = -1;
      else
        WatchPresses(GDK_DISPLAY_XDISPLAY(d));
      gdk_window_add_filter(nullptr, WatchDisplay, nullptr);
    }
    GdkMonitor* m = d != nullptr ? gdk_display_get_primary_monitor(d) : nullptr;
    if (m == nullptr && d != nullptr) m = gdk_display_get_monitor(d, 0);
    if (m != nullptr) {
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      g_screenW = g.width;
      g_screenH = g.height;
    }
  });
  return g_gtkOk;
}

void GtkScreenSize(int& w, int& h) {
  w = g_screenW;
  h = g_screenH;
}

bool GtkMoveCursor(POINT pt) {
  static std::mutex m;
  static Display* display = XOpenDisplay(nullptr);
  std::lock_guard lock(m);
  if (display == nullptr) return false;
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, pt.x, pt.y);
  XFlush(display);
  return true;
}

bool GtkCursorPos(POINT& pt) {
  // Read from any thread (screen grabbers do), so through a connection of our own.
  static std::mutex m;
  static Display* display = XOpenDisplay(nullptr);
  std::lock_guard lock(m);
  if (display == nullptr) return false;
  ::Window root, child;
  int rx, ry, wx, wy;
  unsigned int mask;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask))
    return false;
  pt = POINT{rx, ry};
  return true;
}

bool GtkWorkArea(RECT& area) {
  static std::mutex m;
  static Display* display = XOpenDisplay(nullptr);
  std::lock_guard lock(m);
  if (display == nullptr) return false;
  const Atom property = XInternAtom(display, "_NET_WORKAREA", True);
  if (property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The first desktop's x, y, width, height (CARDINALs, delivered as longs).
  if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success)
    return false;
  bool ok = false;
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count >= 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    if (v[2] > 0 && v[3] > 0) {
      area = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                  static_cast<LONG>(v[1] + v[3])};
      ok = true;
    }
  }
  if (data != nullptr) XFree(data);
  return ok;
}

std::unique_ptr<Host> CreateGtkHost(HWND hwnd) {
  bool child, popup;
  GdkWindowTypeHint hint = GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU;
  GtkWidget* owner = nullptr;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) return nullptr;
    child = (w->style & WS_CHILD) != 0;
    popup = IsTransientPopup(w->style, w->exStyle, w->owner);
    if (EqualNoCase(w->className, L"#32768"))
      hint = GDK_WINDOW_TYPE_HINT_POPUP_MENU;
    else if (w->exStyle & WS_EX_NOACTIVATE)
      hint = GDK_WINDOW_TYPE_HINT_TOOLTIP;
    // An owner of another thread has no widget (its windows are off-screen).
    if (Window* o = FindWindowLocked(w->owner); o != nullptr && !o->remote && !child)
      if (auto* ownerHost = dynamic_cast<GtkHost*>(o->host.get())) owner = ownerHost->Widget();
  }
  auto host = std::make_unique<GtkHost>(hwnd);
  host->Build(child, popup, hint, owner);
  return host;
}

int GtkMessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
  GtkMessageType icon = GTK_MESSAGE_OTHER;
  switch (type & 0xF0u) {
    case MB_ICONERROR:
      icon = GTK_MESSAGE_ERROR;
      break;
    case MB_ICONQUESTION:
      icon = GTK_MESSAGE_QUESTION;
      break;
    case MB_ICONWARNING:
      icon = GTK_MESSAGE_WARNING;
      break;
    case MB_ICONINFORMATION:
      icon = GTK_MESSAGE_INFO;
      break;
    default:
      break;
  }
  GtkWidget* dlg = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, icon, GTK_BUTTONS_NONE, "%s",
                                          win32::ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dlg), win32::ToUtf8(caption).c_str());
  const int* buttons = MessageBoxButtons(type);
  static const char* labels[] = {"", "确定", "取消", "中止", "重试", "忽略", "是", "否"};
  for (int i = 0; i < 3; ++i)
    if (buttons[i] != 0) gtk_dialog_add_button(GTK_DIALOG(dlg), labels[buttons[i]], buttons[i]);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), buttons[MessageBoxDefault(type)]);
  if (type & MB_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
  const int r = gtk_dialog_run(GTK_DIALOG(dlg));
  gtk_widget_destroy(dlg);
  if (r > 0) return r;
  return buttons[1] == IDCANCEL || buttons[2] == IDCANCEL ? IDCANCEL : buttons[0];
}

// GTK is used only on the main thread: windows of other threads stay off-screen.
class GtkDesktop : public Desktop {
 public:
  bool HasDisplay() const override { return true; }
  std::unique_ptr<Host> CreateHost(HWND hwnd) override {
    std::unique_ptr<Host> host = IsMainThread() ? CreateGtkHost(hwnd) : nullptr;
    return host ? std::move(host) : CreateOffscreenHost();
  }
  void ScreenSize(int& width, int& height) override { GtkScreenSize(width, height); }
  bool CursorPos(POINT& pt) override { return GtkCursorPos(pt); }
  bool MoveCursor(POINT pt) override { return GtkMoveCursor(pt); }
  bool WorkArea(RECT& area) override { return GtkWorkArea(area); }
  int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                 UINT type) override {
    return IsMainThread() ? GtkMessageBox(owner, text, caption, type)
                          : PrintMessageBox(text, caption, type);
  }
  void ShowCursor(WORD cursorId) override {
    if (IsMainThread()) GtkShowCursor(cursorId);
  }
  std::vector<std::wstring> ChooseFiles(const FileDialogRequest& request) override {
    if (!IsMainThread()) return {};
    return GtkChooseFiles(request);
  }
  std::optional<std::wstring> ChooseFolder(HWND owner, const std::wstring& title) override {
    if (!IsMainThread()) return std::nullopt;
    return GtkChooseFolder(owner, title);
  }
};

}  // namespace

std::unique_ptr<Desktop> CreateGtkDesktop() {
  if (!GtkAvailable()) return nullptr;
  return std::make_unique<GtkDesktop>();
}

}  // namespace win32::detail
