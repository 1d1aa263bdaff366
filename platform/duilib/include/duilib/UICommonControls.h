/*
 * Declares the small controls, all built on CControlUI and most of them in a chain from CLabelUI.
 * Text and button derive from the label, option derives from button and check box from option,
 * progress derives from the label and slider from progress, and the rich edit derives from the
 * edit. Each class reports its name through GetClass and answers GetInterface; most also read
 * markup through SetAttribute and paint through PaintText or PaintStatusImage overrides.
 * Subclasses often only change defaults in their constructors, such as the text style flags, and
 * add state of their own.
 */
#pragma once
// The small controls: label, text, button, option and check box, progress and slider, the
// one-line and rich edits, the animated picture and the embedded-object placeholder.
#include "duilib/UIControl.h"

namespace DuiLib {

// The base of most controls here: text with its colours, font index, padding and DT_ style flags.
class CLabelUI : public CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"LabelUI"; }
  void* GetInterface(const wchar_t* name) override;
  void SetTextStyle(UINT style);
  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextColor(DWORD color);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetDisabledTextColor(DWORD color);
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetFont(int index);
  int GetFont() const { return m_iFont; }
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc);
  bool IsShowHtml() const { return m_bShowHtml; }
  void SetShowHtml(bool show = true) { m_bShowHtml = show; }
  SIZE EstimateSize(SIZE available) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintText(HDC hDC) override;

 protected:
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  // A negative index, when it reaches the renderer's MakeFont, falls back to the manager's default
  // font.
  int m_iFont = -1;
  // These are DT_ flags as the renderer reads them: with DT_SINGLELINE, line breaks become spaces
  // and DT_VCENTER centres the one line vertically.
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bShowHtml = false;
  bool m_bAutoCalcWidth = false;
};

class CTextUI : public CLabelUI {
 public:
  // Word break without DT_SINGLELINE makes the renderer wrap at the width, so a text control is
  // multi-line and top-aligned by default.
  CTextUI() { m_uTextStyle = DT_WORDBREAK; }
  const wchar_t* GetClass() const override { return L"TextUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void DoEvent(TEventUI& event) override;
};

class CButtonUI : public CLabelUI {
 public:
  // Buttons draw one line, centred both ways.
  CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }
  const wchar_t* GetClass() const override { return L"ButtonUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enabled = true) override;
  void DoEvent(TEventUI& event) override;

  const wchar_t* GetNormalImage() const { return m_sNormalImage.c_str(); }
  void SetNormalImage(const wchar_t* image);
  const wchar_t* GetHotImage() const { return m_sHotImage.c_str(); }
  void SetHotImage(const wchar_t* image);
  const wchar_t* GetPushedImage() const { return m_sPushedImage.c_str(); }
  void SetPushedImage(const wchar_t* image);
  const wchar_t* GetFocusedImage() const { return m_sFocusedImage.c_str(); }
  void SetFocusedImage(const wchar_t* image);
  const wchar_t* GetDisabledImage() const { return m_sDisabledImage.c_str(); }
  void SetDisabledImage(const wchar_t* image);
  // These colour setters only store the value; unlike CEditUI's image setters they do not call
  // Invalidate.
  void SetHotTextColor(DWORD color) { m_dwHotTextColor = color; }
  DWORD GetHotTextColor() const { return m_dwHotTextColor; }
  void SetPushedTextColor(DWORD color) { m_dwPushedTextColor = color; }
  DWORD GetPushedTextColor() const { return m_dwPushedTextColor; }
  void SetHotBkColor(DWORD color) { m_dwHotBkColor = color; }
  DWORD GetHotBkColor() const { return m_dwHotBkColor; }
  UINT GetButtonState() const { return m_uButtonState; }

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintText(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  UINT m_uButtonState = 0;
  DWORD m_dwHotTextColor = 0;
  DWORD m_dwPushedTextColor = 0;
  DWORD m_dwHotBkColor = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
};

// An option reports "click" before it changes its selected state; in a group the option that
// loses the selection is told before the one that gains it.
class COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  const wchar_t* GetClass() const override { return L"OptionUI"; }
  void* GetInterface(const wchar_t* name) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  bool Activate() override;
  void SetEnabled(bool enabled = true) override;

  const wchar_t* GetGroup() const { return m_sGroupName.c_str(); }
  void SetGroup(const wchar_t* group);
  bool IsSelected() const { return m_bSelected; }
  // Selected is virtual, so CCheckBoxUI::SetCheck reaches any override through it.
  virtual void Selected(bool selected);

  const wchar_t* GetSelectedImage() const { return m_sSelectedImage.c_str(); }
  void SetSelectedImage(const wchar_t* image);
  const wchar_t* GetSelectedHotImage() const { return m_sSelectedHotImage.c_str(); }
  void SetSelectedHotImage(const wchar_t* image);
  void SetSelectedTextColor(DWORD color) { m_dwSelectedTextColor = color; }
  DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
  void SetSelectedBkColor(DWORD color) { m_dwSelectedBkColor = color; }
  DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }
  const wchar_t* GetForeImage() const { return m_sForeImage.c_str(); }
  void SetForeImage(const wchar_t* image);

  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  bool m_bSelected = false;
  CDuiString m_sGroupName;
  DWORD m_dwSelectedBkColor = 0;
  DWORD m_dwSelectedTextColor = 0;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  CDuiString m_sForeImage;
};

class CCheckBoxUI : public COptionUI {
 public:
  const wchar_t* GetClass() const override { return L"CheckBoxUI"; }
  void* GetInterface(const wchar_t* name) override;
  // SetCheck and GetCheck forward to Selected and IsSelected, so a check box changes and reports
  // its state exactly as an option does.
  void SetCheck(bool check) { Selected(check); }
  bool GetCheck() const { return IsSelected(); }
};

// A bar for m_nValue between m_nMin and m_nMax, horizontal by default, with a range of 0 to 100
// and a value of 0 at first.
class CProgressUI : public CLabelUI {
 public:
  const wchar_t* GetClass() const override { return L"ProgressUI"; }
  void* GetInterface(const wchar_t* name) override;
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true);
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  void SetValue(int value);
  const wchar_t* GetForeImage() const { return m_sForeImage.c_str(); }
  void SetForeImage(const wchar_t* image);
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  CDuiString m_sForeImage;
};

// Sends "vl_sld_changing" while its thumb is dragged and "valuechanged" when a value is set
// by the mouse or the wheel.
class CSliderUI : public CProgressUI {
 public:
  const wchar_t* GetClass() const override { return L"SliderUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool enabled = true) override;
  int GetChangeStep() const { return m_nStep; }
  // These setters only store the value, without a repaint.
  void SetChangeStep(int step) { m_nStep = step; }
  void SetThumbSize(SIZE size) { m_szThumb = size; }
  SIZE GetThumbSize() const { return m_szThumb; }
  RECT GetThumbRect() const;
  void SetThumbImage(const wchar_t* image);
  void SetThumbHotImage(const wchar_t* image);
  void SetThumbPushedImage(const wchar_t* image);
  const wchar_t* GetThumbImage() const { return m_sThumbImage.c_str(); }
  void DoEvent(TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  int ValueAt(POINT pt) const;
  // The thumb size defaults to 10x10 and the step to 1.
  SIZE m_szThumb{10, 10};
  // The slider keeps a button state of its own because it does not derive from CButtonUI.
  UINT m_uButtonState = 0;
  int m_nStep = 1;
  CDuiString m_sThumbImage;
  CDuiString m_sThumbHotImage;
  CDuiString m_sThumbPushedImage;
};

// A text field drawn by the toolkit itself: typing (committed input-method text included),
// caret movement, "textchanged" on every change and "return" on Enter.
class CEditUI : public CLabelUI {
 public:
  CEditUI();
  const wchar_t* GetClass() const override { return L"EditUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool enabled = true) override;
  void SetText(const wchar_t* text) override;
  void SetMaxChar(UINT max) { m_uMaxChar = max; }
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetPasswordMode(bool password) { m_bPasswordMode = password; }
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetNumberOnly(bool numberOnly) { m_bNumberOnly = numberOnly; }
  bool IsNumberOnly() const { return m_bNumberOnly; }
  void SetSel(long start, long end);
  void SetSelAll();
  // The image setters repaint at once through Invalidate, unlike the flag setters above, which
  // only store.
  void SetNormalImage(const wchar_t* image) {
    m_sNormalImage = image;
    Invalidate();
  }
  void SetHotImage(const wchar_t* image) {
    m_sHotImage = image;
    Invalidate();
  }
  void SetFocusedImage(const wchar_t* image) {
    m_sFocusedImage = image;
    Invalidate();
  }
  void SetDisabledImage(const wchar_t* image) {
    m_sDisabledImage = image;
    Invalidate();
  }
  void SetNativeEditBkColor(DWORD color) { m_dwEditBkColor = color; }
  int GetCaret() const { return m_nCaret; }

  void DoEvent(TEventUI& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  // Inserts typed text at the caret, replacing a selection; false when nothing fit.
  bool InsertText(const std::wstring& text);
  void TextChanged();
  bool m_bMultiLine = false;
  // Defaults to 255 characters.
  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  wchar_t m_cPasswordChar = L'*';
  int m_nCaret = 0;
  int m_nSelStart = 0;
  // The edit keeps a button state of its own, separate from CButtonUI's, because it derives from
  // CLabelUI.
  UINT m_uButtonState = 0;
  // Opaque white by default, and SetNativeEditBkColor only stores it.
  DWORD m_dwEditBkColor = 0xFFFFFFFF;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
};

class CRichEditUI : public CEditUI {
 public:
  CRichEditUI();
  const wchar_t* GetClass() const override { return L"RichEditUI"; }
  void* GetInterface(const wchar_t* name) override;
  // The limit is cast to UINT, so -1 is stored as 4294967295 and GetLimitText casts it back to -1.
  void SetLimitText(int limit) { SetMaxChar(static_cast<UINT>(limit)); }
  int GetLimitText() const { return static_cast<int>(GetMaxChar()); }
  // The length of m_sText in wchar_t units.
  long GetTextLength() const { return static_cast<long>(m_sText.size()); }
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
};

// Shows a picture of the skin (the first frame of a GIF).
class CGifAnimUI : public CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"GifAnimUI"; }
  void* GetInterface(const wchar_t* name) override;
};

// Stands in for an embedded object: keeps its place in the layout and draws nothing.
class CActiveXUI : public CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"ActiveXUI"; }
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // Returns m_sClsid by reference, so the result follows later changes to it.
  const CDuiString& GetModuleName() const { return m_sClsid; }

 private:
  CDuiString m_sClsid;
};

}  // namespace DuiLib
