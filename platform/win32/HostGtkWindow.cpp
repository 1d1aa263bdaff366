// The GTK host's window: the widget made for a window, shown, placed, sized and painted from
// the window's backing surface, with the desktop's own moves, sizes and minimising told back.
// GTK draws a native child window's widget within its top-level's paint pass, into the
// top-level's own surface, which the child's X window covers: a child's surface is therefore put
// into its X window by the host itself.
#include "HostGtk.h"
#include "win32/DragDrop.h"
#include "win32/Strings.h"

#include <cairo-xlib.h>

namespace win32::detail {

namespace {

// GDK sends what a window asks of the display when the toolkit's loop next runs, which a thread
// working through its queue of messages keeps from running. A window manager frames and maps a
// window only once it hears of it: a window shown at start would wait for all the work queued
// behind it. What a top-level window asks of the desktop goes out at once.
void SendNow(GtkWidget* widget) { gdk_display_flush(gtk_widget_get_display(widget)); }

}  // namespace

// A transient popup (a menu, a drop-down list, a tooltip) is left out of the window manager's
// management: placed exactly, with no frame, never given the focus by it. Its type tells
// compositors what it is. Any other owned window is told to the window manager as its owner's,
// which keeps it above the owner.
void GtkHost::Build(bool child, bool popup, GdkWindowTypeHint hint, GtkWidget* owner) {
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
    g_signal_connect(fixed_, "map", G_CALLBACK(OnFixedMap), this);
    gtk_widget_show(fixed_);
    input_ = widget_;
    g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(widget_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(widget_, "window-state-event", G_CALLBACK(OnState), this);
    // A popup's activation is the program's own: the desktop never focuses it.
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

GtkHost::~GtkHost() {
  GrabInput(false);
  if (xid_ != 0) g_hostXids.erase(xid_);
  if (focusCheck_ != 0) g_source_remove(focusCheck_);
  if (im_ != nullptr) g_object_unref(im_);
  g_signal_handlers_disconnect_matched(widget_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  g_signal_handlers_disconnect_matched(input_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  if (fixed_ != nullptr)
    g_signal_handlers_disconnect_matched(fixed_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

void GtkHost::SetVisible(bool visible, bool activate) {
  if (!visible) {
    gtk_widget_hide(widget_);
    if (child_)
      UpdateTree(false, true);
    else
      SendNow(widget_);
    return;
  }
  if (child_) {
    UpdateTree(false);
    return;
  }
  if (popup_) {
    gtk_widget_show(widget_);
    Raise();
    SendNow(widget_);
    return;
  }
  // Shown already, it stays as it is: telling the window manager now not to focus the window
  // would take back the focus it was given when it was shown.
  if (!activate && gtk_widget_get_visible(widget_)) return;
  gtk_window_set_focus_on_map(GTK_WINDOW(widget_), activate && !iconic_);
  // Bringing it forward raises the window, and would bring a minimised one back: it only shows.
  if (activate && !iconic_)
    BringForward();
  else
    gtk_widget_show(widget_);
  SendNow(widget_);
}

void GtkHost::SetIconic(bool iconic) {
  if (child_) return;
  iconic_ = iconic;
  if (iconic)
    gtk_window_iconify(GTK_WINDOW(widget_));
  else
    gtk_window_deiconify(GTK_WINDOW(widget_));
}

void GtkHost::SetBounds(const RECT& r) {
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

void GtkHost::SetTitle(const std::wstring& title) {
  if (!child_) gtk_window_set_title(GTK_WINDOW(widget_), win32::ToUtf8(title).c_str());
}

void GtkHost::SetStyle(DWORD, DWORD exStyle, bool desktopFrame) {
  if (child_) return;
  // A layered window that is transparent lets the pointer through to what lies under it, as on
  // the system: it has no part where the pointer lands.
  const bool through =
      (exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT);
  if (through != passesPointer_) {
    passesPointer_ = through;
    ApplyInputShape();
  }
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

void GtkHost::Present(const RECT& r) {
  if (child_)
    PaintChild(&r);
  else
    gtk_widget_queue_draw_area(widget_, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void GtkHost::ApplyInputShape() {
  GdkWindow* gw = gtk_widget_get_window(widget_);
  if (gw == nullptr) return;
  cairo_region_t* nowhere = passesPointer_ ? cairo_region_create() : nullptr;
  gdk_window_input_shape_combine_region(gw, nowhere, 0, 0);
  if (nowhere != nullptr) cairo_region_destroy(nowhere);
}

// The GtkFixed lies in the window's own native window and resets its input shape when it is
// made, just before it is mapped: the shape is given again then.
void GtkHost::OnFixedMap(GtkWidget*, GtkHost* self) {
  if (self->passesPointer_) self->ApplyInputShape();
}

void GtkHost::SetShape(const std::vector<RECT>* rects) {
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

void GtkHost::SetOpacity(BYTE alpha) {
  // GDK keeps it as _NET_WM_WINDOW_OPACITY, for a compositor to apply.
  if (!child_) gtk_widget_set_opacity(widget_, alpha / 255.0);
}

void GtkHost::UsePerPixelAlpha() {
  if (child_) return;
  GdkScreen* screen = gtk_widget_get_screen(widget_);
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  // The alpha shows only through a compositor, and the visual is fixed when the native window
  // is made; otherwise the shape alone cuts out the clear pixels.
  if (visual == nullptr || !gdk_screen_is_composited(screen) || gtk_widget_get_realized(widget_))
    return;
  gtk_widget_set_visual(widget_, visual);
}

void GtkHost::Reparent(HWND) {
  if (child_) UpdateTree(true);
}

// Every child window, however deep, lies directly in its top-level window's GtkFixed, so a
// child's descendants follow its place, its parent and its visibility by hand: this window
// and everything below it are placed again (taken out and put back in when reparenting),
// and shown only while they and all their ancestors are visible.
void GtkHost::UpdateTree(bool reparent, bool hidden) {
  // Read from the table, then done with GTK once the lock is let go.
  std::vector<ChildPlace> places;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd_);
    if (w == nullptr) return;
    bool shown = !hidden;
    for (Window* a = w; a != nullptr && (a->style & WS_CHILD); a = FindWindowLocked(a->parent))
      shown = shown && a->visible;
    PlacesLocked(*w, shown, places);
  }
  for (const ChildPlace& place : places) place.host->Place(place, reparent);
}

void GtkHost::PlacesLocked(const Window& w, bool shown, std::vector<ChildPlace>& places) {
  auto* host = static_cast<GtkHost*>(w.host.get());
  if (host == nullptr || !host->child_) return;
  // At its offset in its top-level ancestor.
  ChildPlace place{host, nullptr, w.rect.left, w.rect.top, shown};
  Window* p = FindWindowLocked(w.parent);
  while (p != nullptr && (p->style & WS_CHILD)) {
    place.x += p->rect.left;
    place.y += p->rect.top;
    p = FindWindowLocked(p->parent);
  }
  if (p != nullptr && p->host) place.fixed = static_cast<GtkHost*>(p->host.get())->Fixed();
  places.push_back(place);
  // The bottom of the stacking order first: later ones lie above.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
    if (Window* c = FindWindowLocked(*it); c != nullptr && (c->style & WS_CHILD))
      PlacesLocked(*c, shown && c->visible, places);
}

// Puts a child into its top-level ancestor's GtkFixed (taken out of where it was first when
// reparenting), and shows or hides it.
void GtkHost::Place(const ChildPlace& place, bool reparent) {
  if (reparent)
    if (GtkWidget* p = gtk_widget_get_parent(widget_))
      gtk_container_remove(GTK_CONTAINER(p), widget_);
  if (place.fixed != nullptr) {
    if (gtk_widget_get_parent(widget_) == nullptr)
      gtk_fixed_put(GTK_FIXED(place.fixed), widget_, place.x, place.y);
    else
      gtk_fixed_move(GTK_FIXED(place.fixed), widget_, place.x, place.y);
  }
  if (place.shown)
    gtk_widget_show(widget_);
  else
    gtk_widget_hide(widget_);
}

void GtkHost::AcceptFiles(bool accept) {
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

// Paints the window's surface, or the part of it within `clip`, through `cr`.
bool GtkHost::PaintSurface(cairo_t* cr, const RECT* clip) const {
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
  cairo_surface_t* img = cairo_image_surface_create_for_data(s->bits, CAIRO_FORMAT_RGB24, s->width,
                                                             s->height, s->stride);
  if (clip != nullptr) {
    cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(cr);
  }
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(img);
  return true;
}

// Puts a child's surface straight into its own X window.
void GtkHost::PaintChild(const RECT* clip) const {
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

gboolean GtkHost::OnDraw(GtkWidget*, cairo_t* cr, GtkHost* self) {
  self->PaintSurface(cr, nullptr);
  // A child's draw comes with its top-level's paint pass (on its expose too), and what it
  // drew there lies under the child's X window.
  if (self->child_) self->PaintChild(nullptr);
  return FALSE;
}

// Only local files are passed on, each name whole, in the order of the list.
void GtkHost::OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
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

void GtkHost::OnRealize(GtkWidget* widget, GtkHost* self) {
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
    // Until the user's first input, windows are brought forward with the program's start:
    // asked with no time, a window manager takes the time it gets to the request, which may be
    // after a click the program has yet to answer, and the window answering that click would
    // then come too early to take the focus.
    if (g_lastInputTime == GDK_CURRENT_TIME && !self->child_ && !self->popup_)
      g_lastInputTime = gdk_x11_get_server_time(gw);
  }
  // GTK sets its own modal state when it makes the window.
  if (self->modal_) gdk_window_set_modal_hint(gw, TRUE);
  if (self->im_ != nullptr) gtk_im_context_set_client_window(self->im_, gw);
}

gboolean GtkHost::OnMap(GtkWidget* widget, GdkEvent*, GtkHost* self) {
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

gboolean GtkHost::OnConfigure(GtkWidget*, GdkEventConfigure* e, GtkHost* self) {
  bool moved = false, sized = false;
  RECT r{};
  POINT at{e->x, e->y};
  // Until the desktop has our own move, an event at the old place is a stale one; any other
  // place is the desktop's move (or ours arriving), which ends the wait.
  const bool stale = self->ignoreConfigure_ && at.x == self->staleAt_.x && at.y == self->staleAt_.y;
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
void GtkHost::AskPosition(POINT& at, int width, int height) {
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

void GtkHost::BeginMoveDrag(POINT) { DragByDesktop(nullptr); }

// With the press's own button, place and time. A window manager asked to move a window with a
// button already let go waits for the next press to end the move, which that press never does.
void GtkHost::DragByDesktop(const GdkWindowEdge* edge) {
  const HeldPress press = g_heldPress;
  if (child_ || press.button == 0 || !ButtonDown(press.button)) return;
  GtkWindow* win = GTK_WINDOW(widget_);
  const int x = static_cast<int>(press.xRoot), y = static_cast<int>(press.yRoot);
  if (edge != nullptr)
    gtk_window_begin_resize_drag(win, *edge, static_cast<gint>(press.button), x, y, press.time);
  else
    gtk_window_begin_move_drag(win, static_cast<gint>(press.button), x, y, press.time);
}

gboolean GtkHost::OnState(GtkWidget* widget, GdkEventWindowState* e, GtkHost* self) {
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
bool GtkHost::IconicOnTheDesktop(GdkWindow* gw) {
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

}  // namespace win32::detail
