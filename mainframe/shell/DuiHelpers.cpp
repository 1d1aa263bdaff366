/*
 * Builds DuiLib controls in code: each Add helper creates a control without throwing, names it,
 * adds it to the given container and, for floating ones, fixes its place through the "pos"
 * attribute. Custom-drawn controls keep a UISTATE bit set that TrackPressedState updates on mouse
 * moves while captured, ReleasePressedState clears on button-up to tell whether a click landed,
 * and DrawStateImage turns into an image. A window is set up with BuildWindowLayout before
 * ApplyRoundRegion can shape it.
 */
#include "DuiHelpers.h"

#include <new>

#include "win32/Format.h"
#include "win32/Gdi.h"

using namespace DuiLib;

// Float is set before the position so that "pos" is read as fixed coordinates. The RECT {10, 20,
// 110, 50} becomes "10,20,110,50", in the order left, top, right, bottom.
void PlaceFloating(CControlUI* control, const RECT& pos) {
  control->SetFloat(true);
  control->SetAttribute(
      L"pos", win32::FormatWide(L"%d,%d,%d,%d", pos.left, pos.top, pos.right, pos.bottom).c_str());
}

namespace {

template <typename T>
T* AddNew(CContainerUI* container, const wchar_t* name) {
  // With a null container nothing is allocated and null is returned, so the callers can skip their
  // own null checks.
  if (container == nullptr) return nullptr;
  // nothrow turns a failed allocation into a null result instead of an exception, and the helpers
  // pass that null on.
  T* control = new (std::nothrow) T;
  if (control == nullptr) return nullptr;
  if (name != nullptr) control->SetName(name);
  container->Add(control);
  return control;
}

}  // namespace

CHorizontalLayoutUI* AddHorizontalLayout(CContainerUI* container, const wchar_t* name,
                                         int fixedHeight) {
  // The height is fixed only after the layout has been added; on failure the caller gets null.
  auto* layout = AddNew<CHorizontalLayoutUI>(container, name);
  if (layout != nullptr) layout->SetFixedHeight(fixedHeight);
  return layout;
}

CButtonUI* AddFloatButton(CContainerUI* container, const wchar_t* name, const RECT& pos,
                          const wchar_t* normalImage, const wchar_t* hotImage,
                          const wchar_t* pushedImage, const wchar_t* disabledImage,
                          const wchar_t* toolTip) {
  auto* button = AddNew<CButtonUI>(container, name);
  if (button == nullptr) return nullptr;
  PlaceFloating(button, pos);
  button->SetNormalImage(normalImage);
  button->SetHotImage(hotImage);
  button->SetPushedImage(pushedImage);
  // The normal, hot and pushed images are always set, even when null; the disabled image and the
  // tool tip are optional.
  if (disabledImage != nullptr) button->SetDisabledImage(disabledImage);
  if (toolTip != nullptr) button->SetToolTip(toolTip);
  return button;
}

CButtonUI* AddTextButton(CContainerUI* container, const wchar_t* name, const RECT& pos,
                         const wchar_t* text) {
  auto* button = AddNew<CButtonUI>(container, name);
  if (button == nullptr) return nullptr;
  PlaceFloating(button, pos);
  button->SetText(text);
  // Every text button shares font index 1, one opaque text colour and the same three skinned
  // images with 4,2,4,2 corners, so it looks the same wherever it is placed.
  button->SetFont(1);
  button->SetTextColor(0xFF83817B);
  button->SetNormalImage(L"file='button_nor.png' corner='4,2,4,2' fade='200' hsl='true'");
  button->SetHotImage(L"file='button_over.png' corner='4,2,4,2' fade='200' hsl='true'");
  button->SetPushedImage(L"file='button_down.png' corner='4,2,4,2' fade='200' hsl='true'");
  return button;
}

CSliderUI* AddFloatSlider(CContainerUI* container, const wchar_t* name, const RECT& pos,
                          int fixedHeight, const wchar_t* bkImage, const wchar_t* foreImage,
                          const wchar_t* thumbImage, const wchar_t* thumbHotImage,
                          const wchar_t* thumbPushedImage, SIZE thumbSize, int value) {
  auto* slider = AddNew<CSliderUI>(container, name);
  if (slider == nullptr) return nullptr;
  PlaceFloating(slider, pos);
  slider->SetFixedHeight(fixedHeight);
  slider->SetHorizontal(true);
  slider->SetBorderSize(0);
  slider->SetBkImage(bkImage);
  slider->SetForeImage(foreImage);
  slider->SetThumbImage(thumbImage);
  slider->SetThumbHotImage(thumbHotImage);
  slider->SetThumbPushedImage(thumbPushedImage);
  slider->SetThumbSize(thumbSize);
  // The value is set after the 0 to 100 range, so a value outside it is judged against that range.
  slider->SetMinValue(0);
  slider->SetMaxValue(100);
  slider->SetValue(value);
  return slider;
}

CTextUI* AddFloatText(CContainerUI* container, const wchar_t* name, const RECT& pos,
                      const wchar_t* text, DWORD textColor, int font) {
  auto* control = AddNew<CTextUI>(container, name);
  if (control == nullptr) return nullptr;
  PlaceFloating(control, pos);
  control->SetText(text);
  control->SetTextColor(textColor);
  control->SetFont(font);
  return control;
}

// The menu is placed at the cursor moved by dx and dy, for example a cursor at (300, 200) with dx
// 0 and dy 10 opens it at (300, 210). A size of 0 by 0 keeps the size from the XML.
CMenuWnd* PopupMenuAtCursor(const wchar_t* xml, int dx, int dy, SIZE size) {
  auto* menu = new CMenuWnd;
  POINT pt{0, 0};
  GetCursorPos(&pt);
  pt.x += dx;
  pt.y += dy;
  menu->Init(nullptr, xml, L"xml", pt);
  if (size.cx != 0 || size.cy != 0) menu->ResizeMenu(size.cx, size.cy);
  return menu;
}

void OffsetControl(CControlUI* control, int dx, int dy) {
  if (control == nullptr) return;
  // The control's current rectangle is moved and set back, so its size is kept.
  RECT rc = control->GetPos();
  OffsetRect(&rc, dx, dy);
  control->SetPos(rc);
}

void DrawStateImage(CPaintManagerUI* manager, HDC hdc, const RECT& rc, UINT state,
                    const wchar_t* normalImage, const wchar_t* hotImage,
                    const wchar_t* pushedImage) {
  // Pushed takes precedence over hot, so a control that is both pushed and hot draws the pushed
  // image; with neither bit the normal image is drawn.
  const wchar_t* image = normalImage;
  if (state & UISTATE_PUSHED)
    image = pushedImage;
  else if (state & UISTATE_HOT)
    image = hotImage;
  CRenderEngine::DrawImageString(hdc, manager, rc, rc, image);
}

void TrackPressedState(const TEventUI& event, const RECT& rc, UINT& state) {
  // Only a captured control, one whose mouse button went down on it, follows the mouse. Moving out
  // of the rectangle drops the pushed look, and moving back in restores it.
  if (!(state & UISTATE_CAPTURED)) return;
  if (PtInRect(&rc, event.ptMouse))
    state |= UISTATE_PUSHED;
  else
    state &= ~UISTATE_PUSHED;
}

bool ReleasePressedState(const TEventUI& event, const RECT& rc, UINT& state) {
  // Both bits are cleared whatever the result; true only when the button comes up inside the
  // rectangle, which the caller treats as a click.
  if (!(state & UISTATE_CAPTURED)) return false;
  state &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
  return PtInRect(&rc, event.ptMouse) != FALSE;
}

void ApplyRoundRegion(HWND hwnd, const CPaintManagerUI& manager) {
  const SIZE corner = manager.GetRoundCorner();
  // A minimised window and a manager with no round corner keep their current region.
  if ((corner.cx == 0 && corner.cy == 0) || IsIconic(hwnd)) return;
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  // The region is in window coordinates, so the rectangle is moved to start at 0,0. The extra
  // pixel is added because CreateRoundRectRgn leaves out its right and bottom edges.
  OffsetRect(&rc, -rc.left, -rc.top);
  // After SetWindowRgn succeeds, the system owns the region, which is why it is not deleted here.
  SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, rc.right + 1, rc.bottom + 1, corner.cx, corner.cy),
               TRUE);
}

bool BuildWindowLayout(CPaintManagerUI& manager, HWND hwnd, const wchar_t* layout,
                       INotifyUI* notifier) {
  // The manager is bound to the window before the builder runs, since the built controls attach to
  // that manager.
  manager.Init(hwnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(layout, nullptr, nullptr, &manager);
  if (root != nullptr) manager.AttachDialog(root);
  // The notifier is added even when the layout failed to build; the false result is the only sign
  // of that failure.
  if (notifier != nullptr) manager.AddNotifier(notifier);
  return root != nullptr;
}
