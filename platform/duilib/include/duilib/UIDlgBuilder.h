#pragma once
// Builds a control tree from an XML layout: the window element's attributes go to the paint
// manager (size, caption, size box, round corners, fonts, default attributes), every other
// element becomes a control of that name with its attributes applied in order.
#include <memory>

#include "duilib/UIControl.h"

namespace DuiLib {

class IDialogBuilderCallback {
 public:
  // Called for every element name the toolkit does not know; null skips the element.
  virtual CControlUI* CreateControl(const wchar_t* className) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

class CDialogBuilder {
 public:
  // The deepest nesting of elements a layout may have, its root included. Every walk over the
  // control tree (building, layout, paint, look-ups, destruction) goes one call deeper per
  // level, so a deeper layout is refused as a broken one: the shipped skin nests 9 deep.
  static constexpr int kMaxLayoutDepth = 128;

  CDialogBuilder();
  ~CDialogBuilder();
  // xml: a layout's text (starting with "<") or the name of a layout resource.
  CControlUI* Create(STRINGorID xml, const wchar_t* type = nullptr,
                     IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);
  // After a failure: what the parser said and where ("line:column"); empty otherwise.
  void GetLastErrorMessage(wchar_t* message, SIZE_T max) const;
  void GetLastErrorLocation(wchar_t* source, SIZE_T max) const;
  const CDuiString& GetLastErrorMessage() const { return m_sError; }
  const CDuiString& GetLastErrorLocation() const { return m_sLocation; }

  // Creates a control of one of the toolkit's element names ("Button", "VerticalLayout", ...).
  static CControlUI* CreateStandardControl(const wchar_t* className);

 private:
  struct Node;
  CControlUI* Build(const Node& node, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                    CControlUI* parent);
  std::unique_ptr<Node> m_root;
  CDuiString m_sError;
  CDuiString m_sLocation;
};

}  // namespace DuiLib
