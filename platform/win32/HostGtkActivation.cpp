// The GTK host's side of activation: the desktop's focus coming to and leaving a window,
// bringing a window forward with the windows it owns above it, and the modal hint that has the
// window manager focus the window taking a disabled owner's place instead.
#include "HostGtk.h"

namespace win32::detail {

// Raises and activates the window, its owned windows staying above it: a window manager
// keeps them there, and on a bare display the program does. It comes with the time of the
// user's latest input, as the system lets the program the user works with activate its windows.
void GtkHost::BringForward() {
  const guint32 time = g_lastInputTime;
  GdkWindow* gw = gtk_widget_get_window(widget_);
  if (time != GDK_CURRENT_TIME && gw != nullptr && GDK_IS_X11_WINDOW(gw))
    gdk_x11_window_set_user_time(gw, time);
  gtk_window_present_with_time(GTK_WINDOW(widget_), time);
  std::vector<GtkHost*> owned;
  {
    std::lock_guard lock(WindowsMutex());
    for (HWND o : VisibleOwnedWindowsLocked(hwnd_))
      if (Window* w = FindWindowLocked(o); w != nullptr && w->host)
        if (auto* host = dynamic_cast<GtkHost*>(w->host.get())) owned.push_back(host);
  }
  for (GtkHost* host : owned) host->Raise();
}

void GtkHost::Activate() {
  if (popup_)
    Raise();
  else if (!child_)
    BringForward();
}

// Above every other window, as a popup shows on the system; a managed window asks its window
// manager, which keeps the stacking rules.
void GtkHost::Raise() {
  if (GdkWindow* gw = gtk_widget_get_window(widget_); gw != nullptr && gdk_window_is_visible(gw))
    gdk_window_raise(gw);
}

void GtkHost::TakeFocusIfUnset() {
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

void GtkHost::SetModal(bool modal) {
  if (child_ || popup_ || modal == modal_) return;
  modal_ = modal;
  // The window manager then gives the owner's focus to this window, as the system does.
  if (GdkWindow* gw = gtk_widget_get_window(widget_)) gdk_window_set_modal_hint(gw, modal);
}

gboolean GtkHost::OnFocusIn(GtkWidget*, GdkEventFocus*, GtkHost* self) {
  if (self->im_ != nullptr) gtk_im_context_focus_in(self->im_);
  HostActivated(self->hwnd_, true);
  return FALSE;
}

gboolean GtkHost::OnFocusOut(GtkWidget*, GdkEventFocus*, GtkHost* self) {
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
bool GtkHost::ProgramHasFocus() {
  GList* tops = gtk_window_list_toplevels();
  bool focused = false;
  for (GList* l = tops; l != nullptr && !focused; l = l->next)
    focused = gtk_window_is_active(GTK_WINDOW(l->data));
  g_list_free(tops);
  return focused;
}
}  // namespace win32::detail
