#pragma once
// CFileDialog: the shell's open and save choosers over GetOpenFileNameW / GetSaveFileNameW. The
// filter is given as "Text|*.txt|All|*.*||". m_ofn is public: callers that pick many files give
// it a larger lpstrFile and nMaxFile before DoModal.
#include <string>

#include "mfc/String.h"
#include "mfc/Wnd.h"
#include "win32/CommDlg.h"

struct POSITION__;
using POSITION = POSITION__*;

class CFileDialog {
 public:
  explicit CFileDialog(BOOL openFileDialog, LPCWSTR defExt = nullptr, LPCWSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       LPCWSTR filter = nullptr, CWnd* parent = nullptr, DWORD size = 0,
                       BOOL vistaStyle = TRUE);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK when the user picked; IDCANCEL when cancelled or when the picks did not fit.
  virtual INT_PTR DoModal();
  // The full path of the pick (with several picks, their folder).
  CString GetPathName() const;
  CString GetFileName() const;   // the name without its folder
  CString GetFileExt() const;    // without the dot; empty when there is none
  CString GetFileTitle() const;  // the name without its extension
  // Walks every pick, one or several, as full paths.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;

  OPENFILENAMEW m_ofn{};

 private:
  // The text of lpstrFile from `at`, bounded by the buffer.
  std::wstring TextAt(size_t at) const;

  BOOL open_;
  CWnd* parent_;
  std::wstring filter_;
  std::wstring defExt_;
  wchar_t fileName_[MAX_PATH]{};
  wchar_t fileTitle_[MAX_PATH]{};
};
