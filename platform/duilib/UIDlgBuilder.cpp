/*
 * Turns a layout written in XML into a tree of controls. Create parses the text with GLib's
 * GMarkup into Node objects, which m_root keeps after the call. When the root is a Window element,
 * its attributes and its Font, Default and Image children configure the manager. Build then
 * creates controls recursively: built-in class names are tried first, then the callback. Failures
 * leave a message and, for parse errors, a line and column, which GetLastErrorMessage and
 * GetLastErrorLocation copy out.
 */
#include "duilib/UIDlgBuilder.h"

#include <glib.h>

#include <cwchar>
#include <string>
#include <vector>

#include "duilib/UICommonControls.h"
#include "duilib/UIContainer.h"
#include "duilib/UIList.h"
#include "duilib/UIManager.h"
#include "duilib/UIMenu.h"
#include "win32/Debug.h"
#include "win32/Strings.h"

namespace DuiLib {

// A parsed element; children are owned through unique_ptr, so dropping the root frees the whole
// tree.
struct CDialogBuilder::Node {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::vector<std::unique_ptr<Node>> children;

  // Returns the first attribute with this exact key; the pointer lives only as long as the node.
  const wchar_t* Attribute(const wchar_t* key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return v.c_str();
    return nullptr;
  }
};

namespace {

bool IsTrue(const wchar_t* v) { return v != nullptr && std::wcscmp(v, L"true") == 0; }

}  // namespace

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

// Names match exactly and are case-sensitive; an unknown name gives nullptr so Build can ask the
// callback.
CControlUI* CDialogBuilder::CreateStandardControl(const wchar_t* className) {
  const std::wstring n(className);
  if (n == L"Control") return new CControlUI;
  if (n == L"Container") return new CContainerUI;
  if (n == L"VerticalLayout") return new CVerticalLayoutUI;
  if (n == L"HorizontalLayout") return new CHorizontalLayoutUI;
  if (n == L"TabLayout") return new CTabLayoutUI;
  if (n == L"TileLayout") return new CTileLayoutUI;
  if (n == L"Label") return new CLabelUI;
  if (n == L"Text") return new CTextUI;
  if (n == L"Button") return new CButtonUI;
  if (n == L"Option") return new COptionUI;
  if (n == L"CheckBox") return new CCheckBoxUI;
  if (n == L"Progress") return new CProgressUI;
  if (n == L"Slider") return new CSliderUI;
  if (n == L"Edit") return new CEditUI;
  if (n == L"RichEdit") return new CRichEditUI;
  if (n == L"ScrollBar") return new CScrollBarUI;
  if (n == L"List") return new CListUI;
  if (n == L"ListHeader") return new CListHeaderUI;
  if (n == L"ListHeaderItem") return new CListHeaderItemUI;
  if (n == L"ListLabelElement") return new CListLabelElementUI;
  if (n == L"ListContainerElement") return new CListContainerElementUI;
  if (n == L"Combo") return new CComboUI;
  if (n == L"GifAnim") return new CGifAnimUI;
  if (n == L"ActiveX") return new CActiveXUI;
  if (n == L"Menu") return new CMenuUI;
  if (n == L"MenuElement") return new CMenuElementUI;
  return nullptr;
}

// Clears the previous error, location and tree first, so these always describe only this call.
CControlUI* CDialogBuilder::Create(STRINGorID xml, const wchar_t* type,
                                   IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent) {
  m_sError.Empty();
  m_sLocation.Empty();
  m_root.reset();
  const wchar_t* source = xml.m_lpstr;
  // In the Win32 convention, pointer values below 0x10000 are integer resource ids, which this
  // builder refuses.
  if (reinterpret_cast<UINT_PTR>(source) < 0x10000) {
    m_sError = L"layouts are named by text";
    return nullptr;
  }
  (void)type;
  std::string text;
  const wchar_t* start = source;
  // Text whose first non-blank character is '<' is treated as XML itself; anything else is a name
  // handed to LoadResource.
  while (*start == L' ' || *start == L'\t' || *start == L'\r' || *start == L'\n' ||
         *start == 0xFEFF)
    ++start;
  if (*start == L'<') {
    text = win32::ToUtf8(source);
  } else if (!CPaintManagerUI::LoadResource(source, text)) {
    m_sError = CDuiString(L"cannot read ") + source;
    return nullptr;
  }
  // A UTF-8 byte order mark is removed before GMarkup sees the text.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);

  // The stack holds borrowed pointers to the open elements, and the root unique_ptr owns them all.
  struct Context {
    std::vector<Node*> stack;
    std::unique_ptr<Node> root;
  } ctx;
  GMarkupParser parser{};
  parser.start_element = [](GMarkupParseContext*, const gchar* element, const gchar** names,
                            const gchar** values, gpointer data, GError** error) {
    auto* c = static_cast<Context*>(data);
    // Deeper nesting is refused with a parse error, which keeps the tree depth, and the recursion
    // in Build, bounded.
    if (c->stack.size() >= static_cast<size_t>(kMaxLayoutDepth)) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                  "elements nested deeper than %d levels", kMaxLayoutDepth);
      return;
    }
    auto node = std::make_unique<Node>();
    node->name = win32::FromUtf8(element);
    for (int i = 0; names[i] != nullptr; ++i)
      node->attributes.emplace_back(win32::FromUtf8(names[i]), win32::FromUtf8(values[i]));
    Node* raw = node.get();
    // A second top-level element is an error rather than being silently dropped.
    if (c->stack.empty()) {
      if (c->root) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                    "more than one root element");
        return;
      }
      c->root = std::move(node);
    } else {
      c->stack.back()->children.push_back(std::move(node));
    }
    c->stack.push_back(raw);
  };
  // GMarkup only calls this for elements it has matched, so the stack is not empty here.
  parser.end_element = [](GMarkupParseContext*, const gchar*, gpointer data, GError**) {
    static_cast<Context*>(data)->stack.pop_back();
  };
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &ctx, nullptr);
  GError* error = nullptr;
  gboolean ok =
      g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error);
  // end_parse is what reports text that ends while elements are still open.
  if (ok) ok = g_markup_parse_context_end_parse(context, &error);
  // On failure the context is freed and nothing is kept in m_root.
  if (!ok) {
    int line = 0, column = 0;
    g_markup_parse_context_get_position(context, &line, &column);
    m_sError = win32::FromUtf8(error != nullptr ? error->message : "parse error");
    m_sLocation = std::to_wstring(line) + L":" + std::to_wstring(column);
    if (error != nullptr) g_error_free(error);
    g_markup_parse_context_free(context);
    // The toolkit's own trace; the window that asked decides what a refused layout means.
    OutputDebugStringW((L"DuiLib: layout refused at " + std::wstring(m_sLocation) + L": " +
                        std::wstring(m_sError) + L"\n")
                           .c_str());
    return nullptr;
  }
  g_markup_parse_context_free(context);
  if (!ctx.root) {
    m_sError = L"no root element";
    return nullptr;
  }
  // The tree is kept in the builder after Create returns.
  m_root = std::move(ctx.root);

  const Node& root = *m_root;
  // Window attributes and resources are applied only when a manager is given; without one, the
  // controls inside are still built.
  if (root.name == L"Window") {
    if (manager != nullptr) {
      for (const auto& [key, value] : root.attributes) {
        if (key == L"size") {
          const SIZE sz = ParseSize(value.c_str());
          manager->SetInitSize(sz.cx, sz.cy);
        } else if (key == L"sizebox") {
          manager->SetSizeBox(ParseRect(value.c_str()));
        } else if (key == L"caption") {
          manager->SetCaptionRect(ParseRect(value.c_str()));
        } else if (key == L"roundcorner") {
          const SIZE sz = ParseSize(value.c_str());
          manager->SetRoundCorner(sz.cx, sz.cy);
        } else if (key == L"mininfo") {
          const SIZE sz = ParseSize(value.c_str());
          manager->SetMinInfo(sz.cx, sz.cy);
        } else if (key == L"maxinfo") {
          const SIZE sz = ParseSize(value.c_str());
          manager->SetMaxInfo(sz.cx, sz.cy);
        } else if (key == L"defaultfontcolor") {
          manager->SetDefaultFontColor(ParseColor(value.c_str()));
        } else if (key == L"disabledfontcolor") {
          manager->SetDefaultDisabledColor(ParseColor(value.c_str()));
        }
      }
      for (const auto& child : root.children) {
        if (child->name == L"Font") {
          const wchar_t* name = child->Attribute(L"name");
          const wchar_t* size = child->Attribute(L"size");
          // A font without a size gets 12; a default font replaces the manager's default, an id
          // places it at that index, otherwise it is appended.
          const int sz = size != nullptr ? static_cast<int>(std::wcstol(size, nullptr, 10)) : 12;
          const bool bold = IsTrue(child->Attribute(L"bold"));
          const bool underline = IsTrue(child->Attribute(L"underline"));
          const bool italic = IsTrue(child->Attribute(L"italic"));
          if (IsTrue(child->Attribute(L"default"))) {
            manager->SetDefaultFont(name != nullptr ? name : L"", sz, bold, underline, italic);
          } else if (const wchar_t* id = child->Attribute(L"id")) {
            manager->AddFontAt(static_cast<int>(std::wcstol(id, nullptr, 10)),
                               name != nullptr ? name : L"", sz, bold, underline, italic);
          } else {
            manager->AddFont(name != nullptr ? name : L"", sz, bold, underline, italic);
          }
        } else if (child->name == L"Default") {
          const wchar_t* name = child->Attribute(L"name");
          const wchar_t* value = child->Attribute(L"value");
          if (name != nullptr && value != nullptr) manager->AddDefaultAttributeList(name, value);
        } else if (child->name == L"Image") {
          const wchar_t* name = child->Attribute(L"name");
          const wchar_t* mask = child->Attribute(L"mask");
          if (name != nullptr)
            manager->AddImage(name, nullptr, mask != nullptr ? ParseColor(mask) : 0);
        }
      }
    }
    // Resource elements are skipped; the first child that builds becomes the result, and the rest
    // are never built.
    for (const auto& child : root.children) {
      if (child->name == L"Font" || child->name == L"Default" || child->name == L"Image") continue;
      CControlUI* control = Build(*child, callback, manager, parent);
      if (control != nullptr) return control;
    }
    m_sError = L"the window holds no control";
    return nullptr;
  }
  return Build(root, callback, manager, parent);
}

// Returns a new control that the caller owns, or nullptr when no factory knows the element's name.
CControlUI* CDialogBuilder::Build(const Node& node, IDialogBuilderCallback* callback,
                                  CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI* control = CreateStandardControl(node.name.c_str());
  if (control == nullptr && callback != nullptr)
    control = callback->CreateControl(node.name.c_str());
  if (control == nullptr) return nullptr;
  // The control is attached without a parent and without Init, so the container it is later added
  // to decides those.
  if (manager != nullptr) {
    control->SetManager(manager, nullptr, false);
    const wchar_t* defaults = manager->GetDefaultAttributeList(node.name.c_str());
    if (defaults != nullptr) control->ApplyAttributeList(defaults);
  }
  // The manager's defaults for this class were applied first, so the element's own attributes
  // override them.
  for (const auto& [key, value] : node.attributes)
    control->SetAttribute(key.c_str(), value.c_str());
  // Children join after the element's own attributes, as the layout lists them.
  auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
  // A child with an unknown name is skipped together with its whole subtree.
  for (const auto& child : node.children) {
    CControlUI* c = Build(*child, callback, manager, control);
    if (c == nullptr) continue;
    // Children of an element that is not a container are built and then deleted, so they never
    // appear.
    if (container != nullptr) {
      container->Add(c);
    } else {
      delete c;
    }
  }
  (void)parent;  // the caller adds the built tree where it belongs
  return control;
}

// Copies at most max - 1 characters and always terminates, so a small buffer gets a shortened
// message.
void CDialogBuilder::GetLastErrorMessage(wchar_t* message, SIZE_T max) const {
  if (message == nullptr || max == 0) return;
  std::wcsncpy(message, m_sError.c_str(), max - 1);
  message[max - 1] = 0;
}

void CDialogBuilder::GetLastErrorLocation(wchar_t* source, SIZE_T max) const {
  if (source == nullptr || max == 0) return;
  std::wcsncpy(source, m_sLocation.c_str(), max - 1);
  source[max - 1] = 0;
}

}  // namespace DuiLib
