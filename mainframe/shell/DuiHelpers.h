#pragma once
// Building toolkit controls at run time, menus at the mouse cursor, and the pressed state of
// sub-buttons that owner-drawn list rows paint and track themselves.
#include "duilib/UIlib.h"

// Each builder adds the new control to the container (which then owns it) and returns it;
// null when it cannot be created. Positions are relative to the container.
DuiLib::CHorizontalLayoutUI* AddHorizontalLayout(DuiLib::CContainerUI* container,
                                                 const wchar_t* name, int fixedHeight);
DuiLib::CButtonUI* AddFloatButton(DuiLib::CContainerUI* container, const wchar_t* name,
                                  const RECT& pos, const wchar_t* normalImage,
                                  const wchar_t* hotImage, const wchar_t* pushedImage,
                                  const wchar_t* disabledImage = nullptr,
                                  const wchar_t* toolTip = nullptr);
DuiLib::CButtonUI* AddTextButton(DuiLib::CContainerUI* container, const wchar_t* name,
                                 const RECT& pos, const wchar_t* text);
DuiLib::CSliderUI* AddFloatSlider(DuiLib::CContainerUI* container, const wchar_t* name,
                                  const RECT& pos, int fixedHeight, const wchar_t* bkImage,
                                  const wchar_t* foreImage, const wchar_t* thumbImage,
                                  const wchar_t* thumbHotImage, const wchar_t* thumbPushedImage,
                                  SIZE thumbSize, int value);
DuiLib::CTextUI* AddFloatText(DuiLib::CContainerUI* container, const wchar_t* name, const RECT& pos,
                              const wchar_t* text, DWORD textColor, int font);

// Opens the menu layout at the cursor moved by (dx, dy); a size other than 0 x 0 becomes the
// menu's client size. The chosen item reaches the menu observer's receivers.
DuiLib::CMenuWnd* PopupMenuAtCursor(const wchar_t* xml, int dx, int dy, SIZE size);

// Floats the control at pos, relative to its container.
void PlaceFloating(DuiLib::CControlUI* control, const RECT& pos);

void OffsetControl(DuiLib::CControlUI* control, int dx, int dy);

// Initialises the manager on the window, builds the layout resource, attaches it and registers
// the notifier (when given); false when the layout could not be built.
bool BuildWindowLayout(DuiLib::CPaintManagerUI& manager, HWND hwnd, const wchar_t* layout,
                       DuiLib::INotifyUI* notifier);

// Rounds the window's corners by the manager's round-corner size (the window's size plus one
// pixel); nothing when minimised or when the size is 0 x 0.
void ApplyRoundRegion(HWND hwnd, const DuiLib::CPaintManagerUI& manager);

// Paints the pushed picture (state 0x10), else the hot one (0x08), else the normal one.
void DrawStateImage(DuiLib::CPaintManagerUI* manager, HDC hdc, const RECT& rc, UINT state,
                    const wchar_t* normalImage, const wchar_t* hotImage,
                    const wchar_t* pushedImage);
// While captured (0x40), pushed (0x10) follows whether the mouse is over rc.
void TrackPressedState(const DuiLib::TEventUI& event, const RECT& rc, UINT& state);
// Ends a capture; true when the button was released over rc (a click).
bool ReleasePressedState(const DuiLib::TEventUI& event, const RECT& rc, UINT& state);
