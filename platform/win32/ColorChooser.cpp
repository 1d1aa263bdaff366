// The colour dialog over GTK's colour chooser.
#include "win32/CommDlg.h"

#include <gtk/gtk.h>

#include <cmath>
#include <mutex>

#include "WindowInternal.h"

namespace {

// Guards g_responder, which SetColorChooserResponder writes and ChooseColorW reads.
std::mutex g_responderLock;
win32::ColorChooserResponder g_responder;

// Clamps to 0..1, then scales and rounds: 0.5 becomes 127.5, which rounds to 128.
BYTE Channel(double value) {
  return static_cast<BYTE>(std::lround(std::fmin(1.0, std::fmax(0.0, value)) * 255.0));
}

// Runs a modal dialog and blocks until it closes; color is written back only on OK, and the dialog
// is destroyed either way.
bool RunGtkChooser(COLORREF& color, bool full) {
  GtkWidget* dialog = gtk_color_chooser_dialog_new("颜色", nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The full dialog opens on the custom-colour editor.
  g_object_set(dialog, "show-editor", full ? TRUE : FALSE, nullptr);
  const GdkRGBA initial{GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                        GetBValue(color) / 255.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &initial);
  const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (ok) {
    GdkRGBA chosen;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &chosen);
    color = RGB(Channel(chosen.red), Channel(chosen.green), Channel(chosen.blue));
  }
  gtk_widget_destroy(dialog);
  return ok;
}

}  // namespace

namespace win32 {

void SetColorChooserResponder(ColorChooserResponder responder) {
  std::lock_guard<std::mutex> hold(g_responderLock);
  g_responder = std::move(responder);
}

}  // namespace win32

BOOL ChooseColorW(CHOOSECOLORW* choose) {
  if (choose == nullptr || choose->lStructSize != sizeof(CHOOSECOLORW)) return FALSE;
  // Without CC_RGBINIT the dialog starts on black and ignores rgbResult.
  COLORREF color = (choose->Flags & CC_RGBINIT) != 0 ? choose->rgbResult : RGB(0, 0, 0);
  win32::ColorChooserResponder responder;
  {
    std::lock_guard<std::mutex> hold(g_responderLock);
    // The responder is copied under the lock and called after it is released, so a responder may
    // itself call SetColorChooserResponder without deadlocking.
    responder = g_responder;
  }
  bool ok;
  if (responder)
    ok = responder(color);
  else if (win32::detail::CurrentDesktop().HasDisplay() && win32::detail::IsMainThread())
    ok = RunGtkChooser(color, (choose->Flags & CC_FULLOPEN) != 0);
  else
    ok = false;
  // On cancel, or when there is neither a responder nor a usable display on the main thread,
  // rgbResult stays as it was.
  if (ok) choose->rgbResult = color;
  return ok ? TRUE : FALSE;
}
