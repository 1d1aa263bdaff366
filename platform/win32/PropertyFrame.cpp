// The property frame over GTK: a notebook of pages, one row of widgets per setting.
#include "win32/PropertyFrame.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "WindowInternal.h"
#include "win32/Debug.h"
#include "win32/Message.h"
#include "win32/Strings.h"
#include "win32/Thread.h"

namespace {

// Set by SetPropertyFrameWatcher and handed each new frame before its loop starts, so code can
// read the frame and act on it through PropertyFrameView. It is copied under the lock and called
// outside it.
std::mutex g_watcherLock;
std::function<void(win32::PropertyFrameView&)> g_watcher;

constexpr const wchar_t* kNothingToSet = L"此设备没有可调节的设置。";

// One per setting. Each is held by unique_ptr in rows_, so the raw pointer given to the GTK signal
// handlers keeps its address as rows_ grows.
struct RowWidgets {
  std::wstring page;
  win32::PropertySetting setting;
  GtkWidget* scale = nullptr;
  GtkWidget* autoBox = nullptr;  // null when the device cannot choose by itself
  LONG applied = 0;              // the value the device last took
  bool updating = false;         // widgets set by the frame itself, not by the user
};

// Builds a modal GTK dialog from the pages and, through PropertyFrameView, lets code read each row
// and act as the user would. Every change, whether from the user or the view, goes through Apply.
// Apply asks the setting to take the value and, when the setting refuses, moves the widgets back
// to the last accepted value.
class FrameDialog final : public win32::PropertyFrameView {
 public:
  FrameDialog(HWND owner, const std::wstring& caption, std::vector<win32::PropertyPage> pages) {
    caption_ = caption;
    dialog_ = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog_), win32::ToUtf8(caption).c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), "关闭", GTK_RESPONSE_CLOSE);
    g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);

    // Pages without settings are dropped; when none remain, a notice label takes the notebook's
    // place and Notice reports its text.
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [](const win32::PropertyPage& p) { return p.settings.empty(); }),
                pages.end());
    if (pages.empty()) {
      notice_ = kNothingToSet;
      gtk_box_pack_start(GTK_BOX(content), gtk_label_new(win32::ToUtf8(notice_).c_str()), TRUE,
                         TRUE, 12);
    } else {
      GtkWidget* notebook = gtk_notebook_new();
      gtk_box_pack_start(GTK_BOX(content), notebook, TRUE, TRUE, 0);
      for (win32::PropertyPage& page : pages) AddPage(notebook, page);
    }
    win32::detail::KeepAboveOwner(dialog_, owner);
    gtk_widget_show_all(dialog_);
  }

  // The dialog and its signal connections are destroyed in the body, before rows_ is freed as a
  // member, so no handler runs on a freed row.
  ~FrameDialog() override { gtk_widget_destroy(dialog_); }

  bool Closed() const { return closed_; }

  std::wstring Caption() override { return caption_; }
  std::wstring Notice() override { return notice_; }

  // Reports what the widgets show now. The range and step come from the slider's adjustment, so a
  // setting with no range reports an upper bound of min + 1.
  std::vector<Row> Rows() override {
    std::vector<Row> out;
    for (const auto& r : rows_) {
      GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(r->scale));
      out.push_back(
          {r->page, r->setting.name, static_cast<LONG>(gtk_adjustment_get_lower(a)),
           static_cast<LONG>(gtk_adjustment_get_upper(a)),
           static_cast<LONG>(gtk_adjustment_get_step_increment(a)), r->setting.defaultValue,
           static_cast<LONG>(gtk_range_get_value(GTK_RANGE(r->scale))), r->autoBox != nullptr,
           r->autoBox != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r->autoBox))});
    }
    return out;
  }

  bool Move(const std::wstring& name, LONG value) override {
    RowWidgets* r = Find(name);
    if (r == nullptr) return false;
    // Goes through value-changed and OnMoved as a drag would, so the value is snapped and applied;
    // false only for an unknown name.
    gtk_range_set_value(GTK_RANGE(r->scale), value);
    return true;
  }

  bool PressDefault(const std::wstring& name) override {
    RowWidgets* r = Find(name);
    if (r == nullptr) return false;
    // Clicks the row's default button, found through the data AddPage set on the scale.
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(r->scale), "default-button")));
    return true;
  }

  bool SetAuto(const std::wstring& name, bool on) override {
    RowWidgets* r = Find(name);
    if (r == nullptr || r->autoBox == nullptr) return false;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->autoBox), on ? TRUE : FALSE);
    return true;
  }

  // Emits the response signal, which OnResponse turns into closed_.
  void Close() override { gtk_dialog_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CLOSE); }

 private:
  void AddPage(GtkWidget* notebook, win32::PropertyPage& page) {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 10);
    gint line = 0;
    for (win32::PropertySetting& s : page.settings) {
      auto row = std::make_unique<RowWidgets>();
      row->page = page.title;
      row->setting = std::move(s);
      RowWidgets* r = row.get();
      const win32::PropertySetting& set = r->setting;
      // A step below 1 is treated as 1.
      const LONG step = std::max<LONG>(1, set.step);
      // A device listing no range still gets a slider the user can see but not move.
      const double upper = std::max(set.max, set.min);
      // When max is not above min, the range becomes min to min + 1, since GTK needs a non-empty
      // range; the slider is then made insensitive below.
      r->scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, set.min,
                                          upper > set.min ? upper : set.min + 1, step);
      gtk_scale_set_digits(GTK_SCALE(r->scale), 0);
      gtk_scale_set_value_pos(GTK_SCALE(r->scale), GTK_POS_RIGHT);
      gtk_widget_set_size_request(r->scale, 260, -1);
      gtk_widget_set_hexpand(r->scale, TRUE);
      gtk_range_set_value(GTK_RANGE(r->scale), set.value);
      // Insensitive when the range is empty or the device is choosing by itself.
      gtk_widget_set_sensitive(r->scale, upper > set.min && !set.automatic);
      // Starts at the device's current value and is what a refusal falls back to.
      r->applied = set.value;
      g_signal_connect(r->scale, "value-changed", G_CALLBACK(OnMoved), r);
      GtkWidget* label = gtk_label_new(win32::ToUtf8(set.name).c_str());
      gtk_widget_set_halign(label, GTK_ALIGN_START);
      gtk_grid_attach(GTK_GRID(grid), label, 0, line, 1, 1);
      gtk_grid_attach(GTK_GRID(grid), r->scale, 1, line, 1, 1);
      if (set.canAuto) {
        r->autoBox = gtk_check_button_new_with_label("自动");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->autoBox), set.automatic ? TRUE : FALSE);
        g_signal_connect(r->autoBox, "toggled", G_CALLBACK(OnAutoToggled), r);
        gtk_grid_attach(GTK_GRID(grid), r->autoBox, 2, line, 1, 1);
      }
      GtkWidget* reset = gtk_button_new_with_label("默认值");
      // Kept on the scale for PressDefault.
      g_object_set_data(G_OBJECT(r->scale), "default-button", reset);
      g_signal_connect(reset, "clicked", G_CALLBACK(OnDefault), r);
      gtk_grid_attach(GTK_GRID(grid), reset, 3, line, 1, 1);
      rows_.push_back(std::move(row));
      ++line;
    }
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), grid,
                             gtk_label_new(win32::ToUtf8(page.title).c_str()));
  }

  RowWidgets* Find(const std::wstring& name) {
    for (const auto& r : rows_)
      if (r->setting.name == name) return r.get();
    return nullptr;
  }

  // The GTK setters emit value-changed and toggled; updating makes OnMoved and OnAutoToggled
  // ignore those signals, so setting the widgets does not apply the value again.
  static void SetQuietly(RowWidgets* r, LONG value, bool automatic) {
    r->updating = true;
    gtk_range_set_value(GTK_RANGE(r->scale), value);
    if (r->autoBox != nullptr)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->autoBox), automatic ? TRUE : FALSE);
    gtk_widget_set_sensitive(r->scale, !automatic);
    r->updating = false;
  }

  // A value the device refuses is taken back on the slider, so the frame shows what applies.
  static void Apply(RowWidgets* r, LONG value, bool automatic) {
    // A setting without an apply function counts as refusing.
    if (r->setting.apply && r->setting.apply(value, automatic)) {
      r->applied = value;
      SetQuietly(r, value, automatic);
      return;
    }
    OutputDebugStringW(
        (L"property frame: \"" + r->setting.name + L"\" refused " + std::to_wstring(value) + L"\n")
            .c_str());
    // If the refused change was turning auto on, the box goes back off; otherwise it keeps what it
    // shows.
    const bool wasAuto = r->autoBox != nullptr && !automatic &&
                         gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r->autoBox));
    SetQuietly(r, r->applied, automatic ? false : wasAuto);
  }

  static void OnMoved(GtkRange* range, gpointer data) {
    auto* r = static_cast<RowWidgets*>(data);
    if (r->updating) return;
    // Values between the device's steps are not offered.
    const win32::PropertySetting& s = r->setting;
    const LONG step = std::max<LONG>(1, s.step);
    const double raw = gtk_range_get_value(range);
    // Snaps to the nearest step counted from min: min 0, step 5 and raw 12.6 give round(2.52) = 3,
    // so 15; min 10, step 4 and raw 17 give round(1.75) = 2, so 18. The result is then clamped to
    // min..max, or to min alone when max is below min.
    LONG value = s.min + static_cast<LONG>(std::lround((raw - s.min) / step)) * step;
    value = std::clamp(value, s.min, std::max(s.min, s.max));
    // Skipped only when nothing changes. A raw value between steps that snaps back to the applied
    // value still goes through Apply, which moves the slider onto the step.
    if (value == r->applied && raw == value) return;
    Apply(r, value, false);
  }

  static void OnAutoToggled(GtkToggleButton* box, gpointer data) {
    auto* r = static_cast<RowWidgets*>(data);
    if (r->updating) return;
    // Turning auto on or off applies the last accepted value together with the new mode.
    Apply(r, r->applied, gtk_toggle_button_get_active(box) != FALSE);
  }

  static void OnDefault(GtkButton*, gpointer data) {
    auto* r = static_cast<RowWidgets*>(data);
    // Choosing the default also turns auto off.
    Apply(r, r->setting.defaultValue, false);
  }

  // Any response, including closing the window, ends the frame.
  static void OnResponse(GtkDialog*, gint, gpointer data) {
    static_cast<FrameDialog*>(data)->closed_ = true;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes the frame's loop
  }

  GtkWidget* dialog_ = nullptr;
  std::wstring caption_;
  std::wstring notice_;
  std::vector<std::unique_ptr<RowWidgets>> rows_;
  bool closed_ = false;
};

}  // namespace

namespace win32 {

void SetPropertyFrameWatcher(std::function<void(PropertyFrameView&)> watcher) {
  std::lock_guard<std::mutex> hold(g_watcherLock);
  g_watcher = std::move(watcher);
}

// Returns false without showing anything when there is no display or the caller is not the main
// thread. Otherwise it shows the frame, runs the watcher, serves messages until the frame closes,
// and returns true.
bool ShowPropertyFrame(HWND owner, const std::wstring& caption, std::vector<PropertyPage> pages) {
  if (!detail::CurrentDesktop().HasDisplay() || !detail::IsMainThread()) return false;
  FrameDialog frame(owner, caption, std::move(pages));
  std::function<void(PropertyFrameView&)> watcher;
  {
    std::lock_guard<std::mutex> hold(g_watcherLock);
    watcher = g_watcher;
  }
  if (watcher) watcher(frame);
  // A modal loop as the system's own: every message of the thread is served, a quit ends the
  // frame and is handed on to the loop outside.
  MSG msg;
  while (!frame.Closed()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW took WM_QUIT off the queue; it is posted again with the same code, so the loop
    // outside still ends.
    if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
    // 0 ends the frame after the quit is posted again; -1, a failure, ends it too.
    if (got <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace win32
