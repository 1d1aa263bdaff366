/*
 * Wraps one GDI font handle. CreateFont replaces whatever the object held and DeleteObject
 * releases it early, so the destructor only frees what is left.
 */
#pragma once
// CFont: owns one GDI font, deleted with the object.
#include "win32/Gdi.h"

class CFont {
 public:
  CFont() = default;
  ~CFont() { DeleteObject(); }
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Deletes the old font first, so a failed CreateFontW leaves the object empty and returns FALSE.
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                  BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR faceName) {
    DeleteObject();
    m_hObject =
        ::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                      charSet, outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
    return m_hObject != nullptr;
  }
  BOOL DeleteObject() {
    if (m_hObject == nullptr) return FALSE;
    ::DeleteObject(m_hObject);
    // Clearing the handle keeps the destructor from deleting it a second time.
    m_hObject = nullptr;
    return TRUE;
  }
  operator HFONT() const { return m_hObject; }  // NOLINT

 private:
  HFONT m_hObject = nullptr;
};
