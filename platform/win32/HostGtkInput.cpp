// The GTK host's input: presses, releases, moves, crossings, wheel turns, keys and text become
// window messages once the layer's input gate has said where they go; presses are hit-tested
// as the system does, and a tracked menu's window holds the pointer.
#include "HostGtk.h"
#include "win32/Input.h"
#include "win32/Strings.h"

namespace win32::detail {

namespace {
constexpr guint kGrabRetryMs = 20;
}  // namespace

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

void GtkHost::GrabInput(bool grab) {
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

// A window can be grabbed only once it is on the screen: tried again when it is mapped. The
// display refuses a grab while another client holds the pointer (a button still down
// elsewhere): tried again shortly, for as long as the grab is wanted.
void GtkHost::TryGrab() {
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

// The window manager's close (its menu, a taskbar) is the system menu's.
gboolean GtkHost::OnDelete(GtkWidget* widget, GdkEvent*, GtkHost* self) {
  // The close is the user's doing, asked just now: a window it brings forward (a disabled
  // owner's box, a box asking whether to close) comes with this time, not with an earlier
  // input that a window manager guarding the focus would rank below the focus the close
  // came after.
  if (GdkWindow* gw = gtk_widget_get_window(widget); gw != nullptr && GDK_IS_X11_WINDOW(gw))
    NoteInputTime(gdk_x11_get_server_time(gw));
  if (InputTarget(self->hwnd_, Input::kClose) != nullptr)
    PostMessageW(self->hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  else
    BringStandInForward(self->hwnd_);
  return TRUE;
}

gboolean GtkHost::OnKey(GtkWidget*, GdkEventKey* e, GtkHost* self) {
  NoteInputTime(e->time);
  const HWND target = InputTarget(self->hwnd_, Input::kKey);
  if (target == nullptr) return TRUE;
  const UINT vk = VirtualKeyFromKeysym(e->keyval);
  const bool down = e->type == GDK_KEY_PRESS;
  if (vk != 0)
    PostMessageW(target, down ? WM_KEYDOWN : WM_KEYUP, vk,
                 down ? 1 : static_cast<LPARAM>(0xC0000001u));
  if (self->im_ != nullptr) gtk_im_context_filter_keypress(self->im_, e);
  if (down && (vk == 0x08 || vk == 0x0D || vk == 0x1B || vk == 0x09))
    PostMessageW(target, WM_CHAR, vk, 1);
  return TRUE;
}

void GtkHost::OnCommit(GtkIMContext*, const gchar* text, GtkHost* self) {
  const HWND target = InputTarget(self->hwnd_, Input::kKey);
  if (target == nullptr) return;
  for (wchar_t c : win32::FromUtf8(text)) PostMessageW(target, WM_CHAR, static_cast<WPARAM>(c), 1);
}

void GtkHost::NoteInputTime(guint32 time) {
  if (time != GDK_CURRENT_TIME) g_lastInputTime = time;
}

void GtkHost::NoteButton(const GdkEventButton* e) {
  NoteInputTime(e->time);
  if (e->type == GDK_BUTTON_RELEASE) {
    if (e->button == g_heldPress.button) g_heldPress.button = 0;
  } else if (e->type == GDK_BUTTON_PRESS) {
    g_heldPress = HeldPress{e->button, e->time, e->x_root, e->y_root};
  }
}

// Whether the display has the button down now: a release on its way to the program may not have
// been read yet.
bool GtkHost::ButtonDown(guint button) const {
  if (button < 1 || button > 5) return false;
  GdkDisplay* display = gtk_widget_get_display(widget_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(widget_));
  if (pointer == nullptr || root == nullptr) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(root, pointer, nullptr, nullptr, &mask);
  return (mask & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

gboolean GtkHost::OnButton(GtkWidget*, GdkEventButton* e, GtkHost* self) {
  NoteButton(e);
  if (e->type == GDK_3BUTTON_PRESS) return TRUE;
  const bool press = e->type == GDK_BUTTON_PRESS || e->type == GDK_2BUTTON_PRESS;
  const HWND target = InputTarget(self->hwnd_, press ? Input::kPress : Input::kRelease);
  if (target == nullptr) {
    if (press) BringStandInForward(self->hwnd_);
    return TRUE;
  }
  if (target == self->hwnd_) return self->Button(e, e->x, e->y);
  // Hit-testing passed over a disabled child: the parent takes it at its own point.
  GtkHost* host = nullptr;
  RECT r{};
  {
    std::lock_guard lock(WindowsMutex());
    if (Window* w = FindWindowLocked(target); w != nullptr && w->host)
      host = dynamic_cast<GtkHost*>(w->host.get());
  }
  if (host == nullptr || !GetWindowRect(target, &r)) return TRUE;
  return host->Button(e, e->x_root - r.left, e->y_root - r.top);
}

gboolean GtkHost::Button(GdkEventButton* e, double x, double y) {
  const bool press = e->type == GDK_BUTTON_PRESS || e->type == GDK_2BUTTON_PRESS;
  // A press anywhere but in the active popup takes the activation from it, as a click
  // elsewhere does on the system, and goes on to what it was made on.
  if (press) {
    if (HWND popup = ActivePopup(); popup != nullptr) {
      const bool withinPopup = IsWithin(hwnd_, popup);
      if (!withinPopup || !Contains(x, y)) DismissActivePopup(withinPopup ? nullptr : hwnd_);
    }
  }
  // Every press is hit-tested, as the system does: windows act on where a button went down.
  LRESULT hit = HTCLIENT;
  if (press && !child_ && (e->button == 1 || e->button == 3)) {
    const PressedButton pressed(e->button == 1 ? VK_LBUTTON : VK_RBUTTON);
    hit = SendMessageW(hwnd_, WM_NCHITTEST, 0, Point(e->x_root, e->y_root));
  }
  if (press && e->button == 1 && !child_) {
    if (hit == HTCAPTION) {
      if (e->type == GDK_2BUTTON_PRESS)
        SendMessageW(hwnd_, WM_NCLBUTTONDBLCLK, HTCAPTION, Point(e->x_root, e->y_root));
      else
        DragByDesktop(nullptr);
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
        DragByDesktop(&edge);
        return TRUE;
      }
    }
  }
  UINT msg = 0;
  const bool dbl = e->type == GDK_2BUTTON_PRESS && (ClassStyle() & CS_DBLCLKS);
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
  if (press && g_pointerWindow != hwnd_ && Contains(x, y)) {
    PointerOver(hwnd_);
    PointerMoved(x, y, e->x_root, e->y_root, e->state & ~kButtons);
  }
  PostMessageW(hwnd_, msg, MouseKeys(e->state), Point(x, y));
  return TRUE;
}

gboolean GtkHost::OnMotion(GtkWidget*, GdkEventMotion* e, GtkHost* self) {
  // While a grab holds the pointer (a menu's, or the window manager's) the display tells no
  // window that the pointer went from it to another: the moves tell.
  // A button held keeps the pointer with its window, as a capture does.
  if (!(e->state & kButtons)) PointerOver(self->Contains(e->x, e->y) ? self->hwnd_ : nullptr);
  // A disabled window shows no hover.
  if (InputTarget(self->hwnd_, Input::kMove) != nullptr)
    self->PointerMoved(e->x, e->y, e->x_root, e->y_root, e->state);
  return TRUE;
}

// The window the pointer is over now (null: none of the program's), the one before told it
// left.
void GtkHost::PointerOver(HWND over) {
  if (over == g_pointerWindow) return;
  if (g_pointerWindow != nullptr) HostPointerCrossed(g_pointerWindow, false);
  if (over != nullptr) HostPointerCrossed(over, true);
  g_pointerWindow = over;
}

void GtkHost::PointerMoved(double x, double y, double xRoot, double yRoot, guint state) const {
  // The window (or its parent) chooses the pointer's shape for the part it is over.
  const LRESULT hit = child_ ? HTCLIENT : SendMessageW(hwnd_, WM_NCHITTEST, 0, Point(xRoot, yRoot));
  SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  PostMessageW(hwnd_, WM_MOUSEMOVE, MouseKeys(state), Point(x, y));
}

gboolean GtkHost::OnCrossing(GtkWidget*, GdkEventCrossing* e, GtkHost* self) {
  // GTK's own grabs move no pointer, nor does a grab of the display taking it (a tracked menu's,
  // or the window manager's): the pointer is where it was. When the grab ends the display tells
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
  if (inside && InputTarget(self->hwnd_, Input::kMove) != nullptr)
    self->PointerMoved(e->x, e->y, e->x_root, e->y_root, e->state);
  return FALSE;
}

gboolean GtkHost::OnScroll(GtkWidget*, GdkEventScroll* e, GtkHost* self) {
  NoteInputTime(e->time);
  const HWND target = InputTarget(self->hwnd_, Input::kWheel);
  if (target == nullptr) return TRUE;
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
  if (e->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
  if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * WHEEL_DELTA);
  if (delta == 0) return FALSE;
  PostMessageW(target, WM_MOUSEWHEEL,
               MAKEWPARAM(static_cast<WORD>(MouseKeys(e->state)),
                          static_cast<WORD>(static_cast<SHORT>(delta))),
               Point(e->x_root, e->y_root));
  return TRUE;
}

// Whether a point of the widget's own coordinates lies on the window.
bool GtkHost::Contains(double x, double y) const {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd_);
  return w != nullptr && x >= 0 && y >= 0 && x < w->rect.right - w->rect.left &&
         y < w->rect.bottom - w->rect.top;
}

UINT GtkHost::ClassStyle() const {
  std::lock_guard lock(WindowsMutex());
  Window* w = FindWindowLocked(hwnd_);
  return w != nullptr ? w->cls.style : 0;
}
}  // namespace win32::detail
