// The real page view: a WebKit view in an undecorated GTK window whose X window is moved
// into the view window's own. The move is the X server's alone: GDK keeps the page's window a
// top-level of its own, painted into its own X window. Made a GDK child of the view window, it
// would be painted within the host's top-level pass into the top-level's surface, under the
// view's X window, and a page drawn without GL would never show. Queries are awaited on the UI
// thread with a bound; a page waiting in the bridge's prompt() is never queried (its web
// process is blocked).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "Internal.h"
#include "win32/Strings.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace browser::detail {
namespace {

constexpr guint kEmbedRetryMs = 200;

class WebKitView : public CWebView {
 public:
  WebKitView() : m_secret(NewBridgeSecret()), m_marker(BridgeMarker(m_secret)) {
    m_content = webkit_user_content_manager_new();
    // The manager keeps a reference of its own; ours goes once the script is added.
    WebKitUserScript* script = webkit_user_script_new(
        InjectedScript(m_secret).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(m_content, "cvtbClick");
    g_signal_connect(m_content, "script-message-received::cvtbClick", G_CALLBACK(OnClick), this);
    m_web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(m_content));
    g_signal_connect(m_web, "load-changed", G_CALLBACK(OnLoad), this);
    g_signal_connect(m_web, "script-dialog", G_CALLBACK(OnDialog), this);
    g_signal_connect(m_web, "button-press-event", G_CALLBACK(OnPress), this);
    m_window = gtk_window_new(GTK_WINDOW_POPUP);
    g_object_ref_sink(m_window);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_web));
  }

  ~WebKitView() override {
    if (m_embedRetry != 0) g_source_remove(m_embedRetry);
    g_signal_handlers_disconnect_by_data(m_content, this);
    g_signal_handlers_disconnect_by_data(m_web, this);
    if (m_window != nullptr) {
      gtk_widget_destroy(m_window);
      g_object_unref(m_window);
    }
    g_object_unref(m_content);
  }

  void Navigate(const std::wstring& url) override {
    webkit_web_view_load_uri(m_web, win32::ToUtf8(url).c_str());
  }
  void GoBack() override {
    if (webkit_web_view_can_go_back(m_web)) webkit_web_view_go_back(m_web);
  }
  void Refresh() override { webkit_web_view_reload(m_web); }
  std::wstring GetLocationURL() const override {
    const char* uri = webkit_web_view_get_uri(m_web);
    return uri != nullptr ? win32::FromUtf8(uri) : std::wstring();
  }

  std::optional<std::string> Evaluate(const std::string& script, int boundMs) override {
    if (m_inBridge) return std::nullopt;
    struct Wait {
      bool done = false;
      std::optional<std::string> result;
    };
    auto wait = std::make_shared<Wait>();
    auto* keep = new std::shared_ptr<Wait>(wait);
    webkit_web_view_evaluate_javascript(
        m_web, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::shared_ptr<Wait>> owner(static_cast<std::shared_ptr<Wait>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
          Wait& w = **owner;
          if (value != nullptr) {
            char* json = jsc_value_to_json(value, 0);
            if (json != nullptr) w.result = json;
            g_free(json);
            g_object_unref(value);
          }
          if (error != nullptr) g_error_free(error);
          w.done = true;
        },
        keep);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!wait->done && std::chrono::steady_clock::now() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    return wait->done ? wait->result : std::nullopt;
  }

 protected:
  void Layout(int width, int height) override {
    if (width < 0) {  // the view window goes: take the page out of its X window first
      if (m_window != nullptr) {
        gtk_widget_hide(m_window);
        if (m_embedded) MoveXWindow(DefaultRootWindow(Xdisplay()));
      }
      if (m_embedRetry != 0) g_source_remove(m_embedRetry);
      m_embedRetry = 0;
      return;
    }
    gtk_window_resize(GTK_WINDOW(m_window), std::max(width, 1), std::max(height, 1));
    Embed();
    // A view made hidden has no X window until it is first shown, which it is not told of:
    // look again now and then until the page is in place.
    if (!m_embedded && m_embedRetry == 0)
      m_embedRetry = g_timeout_add(kEmbedRetryMs, RetryEmbed, this);
  }

  void Wheel(int delta) override {
    // A notch (120) scrolls three lines of about 40 pixels; nothing is awaited.
    const std::string script = "window.scrollBy(0, " + std::to_string(-delta) + ")";
    webkit_web_view_evaluate_javascript(m_web, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

 private:
  void Embed() {
    if (m_embedded || m_view == nullptr) return;
    const unsigned long xid = win32::GetX11Window(m_view);
    if (xid == 0) return;
    gtk_widget_realize(m_window);
    if (!MoveXWindow(xid)) return;
    gtk_widget_show_all(m_window);
    m_embedded = true;
  }

  Display* Xdisplay() const { return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(m_window)); }

  // The page's X window into `parent` at its top-left; false when the parent is gone.
  bool MoveXWindow(::Window parent) {
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XReparentWindow(Xdisplay(), GDK_WINDOW_XID(gtk_widget_get_window(m_window)), parent, 0, 0);
    XSync(Xdisplay(), False);
    return gdk_x11_display_error_trap_pop(display) == 0;
  }

  static gboolean RetryEmbed(gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    self->Embed();
    if (!self->m_embedded) return G_SOURCE_CONTINUE;
    self->m_embedRetry = 0;
    return G_SOURCE_REMOVE;
  }

  static void OnLoad(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (event == WEBKIT_LOAD_FINISHED) {
      self->Embed();
      self->ReportComplete(self->GetLocationURL());
    }
  }

  static gboolean OnPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    if (e->type == GDK_BUTTON_PRESS && e->button >= 1 && e->button <= 3)
      static_cast<WebKitView*>(data)->ReportPress();
    return GDK_EVENT_PROPAGATE;  // the page acts on it as ever
  }

  static void OnClick(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Any frame may post here; only the top document's script knows the secret.
    if (!jsc_value_is_array(value)) return;
    JSCValue* secret = jsc_value_object_get_property_at_index(value, 0);
    JSCValue* node = jsc_value_object_get_property_at_index(value, 1);
    char* text = jsc_value_is_string(secret) ? jsc_value_to_string(secret) : nullptr;
    const bool own = text != nullptr && self->m_secret == text;
    g_free(text);
    if (own && jsc_value_is_number(node))
      self->ReportClick(jsc_value_to_int32(node), self->GetLocationURL());
    g_object_unref(secret);
    g_object_unref(node);
  }

  static gboolean OnDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    const char* message = webkit_script_dialog_get_message(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && message != nullptr && self->m_marker == message) {
      const char* args = webkit_script_dialog_prompt_get_default_text(dialog);
      self->m_inBridge = true;
      const auto answer =
          self->AnswerSuperCall(args != nullptr ? args : "", self->GetLocationURL());
      self->m_inBridge = false;
      if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
      return TRUE;
    }
    if (!self->m_silent) return FALSE;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
      webkit_script_dialog_prompt_set_text(dialog,
                                           webkit_script_dialog_prompt_get_default_text(dialog));
    return TRUE;
  }

  const std::string m_secret;
  const std::string m_marker;  // what only the top document's prompt() carries
  WebKitUserContentManager* m_content = nullptr;
  WebKitWebView* m_web = nullptr;
  GtkWidget* m_window = nullptr;
  bool m_embedded = false;
  bool m_inBridge = false;
  guint m_embedRetry = 0;
};

}  // namespace

}  // namespace browser::detail

extern "C" __attribute__((visibility("default"))) browser::CWebView* CvtbCreateWebKitView() {
  if (gdk_display_get_default() == nullptr || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    return nullptr;
  return new browser::detail::WebKitView();
}
