// The GTK desktop's shell dialogs, message box and pointer shapes, on the main thread only.
#include <map>

#include "WindowInternal.h"
#include "win32/Strings.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace win32::detail {
namespace {

// Windows matches patterns without case; GTK 3 with it, so "*.mp3" becomes "*.[mM][pP]3".
std::string CaseBlindPattern(const std::wstring& pattern) {
  // Characters with no case difference, such as digits, '*' and '.', pass through unchanged. Each
  // bracket class lists the lower form first and then the upper.
  std::wstring out;
  for (wchar_t c : pattern) {
    const wchar_t lower = static_cast<wchar_t>(std::towlower(c));
    const wchar_t upper = static_cast<wchar_t>(std::towupper(c));
    if (lower == upper) {
      out += c;
    } else {
      out += L'[';
      out += lower;
      out += upper;
      out += L']';
    }
  }
  return win32::ToUtf8(out);
}

std::vector<std::wstring> Split(const std::wstring& s, wchar_t sep) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  // Because the loop runs while start <= size, the text after the last separator is still read.
  // For example "*.txt; *.log;;" yields "*.txt" and "*.log": spaces are trimmed and empty parts
  // dropped.
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::wstring::npos) end = s.size();
    std::wstring part = s.substr(start, end - start);
    while (!part.empty() && part.front() == L' ') part.erase(part.begin());
    while (!part.empty() && part.back() == L' ') part.pop_back();
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

void KeepAboveOwner(GtkWidget* dlg, HWND ownerWindow) {
  // Keep-above is always set. The transient tie is added only when the owner has an X11 window
  // that GDK knows.
  gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
  const unsigned long ownerXid = ownerWindow != nullptr ? win32::GetX11Window(ownerWindow) : 0;
  if (ownerXid == 0) return;
  // Realizing first gives the dialog its GdkWindow, which gdk_window_set_transient_for needs.
  gtk_widget_realize(dlg);
  GdkWindow* owner = gdk_x11_window_lookup_for_display(gdk_display_get_default(), ownerXid);
  if (owner != nullptr) gdk_window_set_transient_for(gtk_widget_get_window(dlg), owner);
}

std::optional<std::wstring> GtkChooseFolder(HWND owner, const std::wstring& title) {
  // The dialog is made with no GTK parent; KeepAboveOwner makes the tie to the owner. An empty
  // title is replaced by a default one.
  GtkWidget* dlg =
      gtk_file_chooser_dialog_new(win32::ToUtf8(title.empty() ? L"浏览文件夹" : title).c_str(),
                                  nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消",
                                  GTK_RESPONSE_CANCEL, "选择", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
  KeepAboveOwner(dlg, owner);
  std::optional<std::wstring> chosen;
  // gtk_dialog_run blocks in a nested main loop until a response. Cancelling or closing leaves
  // chosen empty.
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg))) {
      chosen = win32::FromUtf8(folder);
      g_free(folder);
    }
  }
  gtk_widget_destroy(dlg);
  return chosen;
}

std::vector<std::wstring> GtkChooseFiles(const FileDialogRequest& r) {
  const GtkFileChooserAction action =
      r.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = win32::ToUtf8(!r.title.empty() ? r.title
                                          : r.save         ? L"另存为"
                                                           : L"打开");
  GtkWidget* dlg =
      gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "取消", GTK_RESPONSE_CANCEL,
                                  r.save ? "保存" : "打开", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  // Several files can be picked only when opening, and only with OFN_ALLOWMULTISELECT set.
  gtk_file_chooser_set_select_multiple(chooser,
                                       !r.save && (r.flags & OFN_ALLOWMULTISELECT) ? TRUE : FALSE);
  if (r.save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser,
                                                   (r.flags & OFN_OVERWRITEPROMPT) ? TRUE : FALSE);
  for (size_t i = 0; i < r.filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, win32::ToUtf8(r.filters[i].first).c_str());
    for (const std::wstring& pattern : Split(r.filters[i].second, L';'))
      gtk_file_filter_add_pattern(filter, CaseBlindPattern(pattern).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the reference
    // filterIndex is matched against the filter's position in r.filters. When no position matches,
    // no filter is chosen explicitly.
    if (static_cast<int>(i) == r.filterIndex) gtk_file_chooser_set_filter(chooser, filter);
  }
  std::wstring folder = r.initialDir, name = r.fileName;
  // A path in fileName overrides initialDir. "/tmp/a.txt" gives folder "/tmp" and name "a.txt",
  // and "/a.txt" gives folder "/". A name with no slash keeps initialDir and stays whole.
  const size_t slash = name.rfind(L'/');
  if (slash != std::wstring::npos) {
    folder = slash == 0 ? L"/" : name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, win32::ToUtf8(folder).c_str());
  // Saving pre-fills only the bare name. Opening selects the whole path, and only when fileName
  // held a slash; a bare name is then ignored.
  if (r.save && !name.empty())
    gtk_file_chooser_set_current_name(chooser, win32::ToUtf8(name).c_str());
  else if (!r.save && slash != std::wstring::npos)
    gtk_file_chooser_set_filename(chooser, win32::ToUtf8(r.fileName).c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
  KeepAboveOwner(dlg, r.owner);

  std::vector<std::wstring> picked;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    // The list and every string in it belong to the caller, hence the g_free of each item and then
    // g_slist_free.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f != nullptr; f = f->next) {
      picked.push_back(win32::FromUtf8(static_cast<const char*>(f->data)));
      g_free(f->data);
    }
    g_slist_free(files);
  }
  gtk_widget_destroy(dlg);
  return picked;
}

int GtkMessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
  GtkMessageType icon = GTK_MESSAGE_OTHER;
  // Only the icon bits are compared. Any value not listed gets a dialog without an icon.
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
  // MessageBoxButtons gives three ids, with 0 for an empty slot. Each id also indexes labels, so
  // it must lie between 1 and 7.
  const int* buttons = MessageBoxButtons(type);
  static const char* labels[] = {"", "确定", "取消", "中止", "重试", "忽略", "是", "否"};
  for (int i = 0; i < 3; ++i)
    if (buttons[i] != 0) gtk_dialog_add_button(GTK_DIALOG(dlg), labels[buttons[i]], buttons[i]);
  // MessageBoxDefault gives a slot (0 to 2), and the id in that slot becomes the default response.
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), buttons[MessageBoxDefault(type)]);
  if (type & MB_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
  const int r = gtk_dialog_run(GTK_DIALOG(dlg));
  gtk_widget_destroy(dlg);
  // A positive result is the id of the button pressed. Closing the window yields a negative GTK
  // response, which becomes IDCANCEL when a Cancel button is present and the first button's id
  // otherwise.
  if (r > 0) return r;
  return buttons[1] == IDCANCEL || buttons[2] == IDCANCEL ? IDCANCEL : buttons[0];
}

void GtkShowCursor(WORD cursorId) {
  struct Shape {
    WORD id;
    const char* name;
    GdkCursorType fallback;  // an X core cursor, there even without a cursor theme
  };
  static const Shape shapes[] = {
      {0, "none", GDK_BLANK_CURSOR},
      {32512, "default", GDK_LEFT_PTR},
      {32513, "text", GDK_XTERM},
      {32514, "wait", GDK_WATCH},
      {32642, "nwse-resize", GDK_BOTTOM_RIGHT_CORNER},
      {32643, "nesw-resize", GDK_BOTTOM_LEFT_CORNER},
      {32644, "ew-resize", GDK_SB_H_DOUBLE_ARROW},
      {32645, "ns-resize", GDK_SB_V_DOUBLE_ARROW},
      {32646, "move", GDK_FLEUR},
      {32649, "pointer", GDK_HAND2},
  };
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  static std::map<WORD, GdkCursor*> made;  // kept for the process, as the system's are
  // The map reference is created null on the first lookup of an id, so each cursor is built once.
  // If both creations fail it stays null and is tried again on the next call.
  GdkCursor*& cursor = made[cursorId];
  if (cursor == nullptr) {
    // An id missing from shapes takes shapes[1]. When the theme has no cursor of that name, the X
    // core cursor is used.
    const Shape* shape = &shapes[1];
    for (const Shape& s : shapes)
      if (s.id == cursorId) shape = &s;
    cursor = gdk_cursor_new_from_name(display, shape->name);
    if (cursor == nullptr) cursor = gdk_cursor_new_for_display(display, shape->fallback);
  }
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* under =
      pointer != nullptr ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr;
  // The cursor is set on whatever GDK window lies under the pointer. When the pointer is over no
  // window of the program, nothing changes.
  if (under != nullptr) gdk_window_set_cursor(under, cursor);
}

}  // namespace win32::detail
