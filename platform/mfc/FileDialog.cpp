/*
 * Wraps the OPENFILENAMEW structure. The constructor points m_ofn at the object's own buffers,
 * DoModal runs the open or save dialog on it, and the getters read the results back out of
 * lpstrFile. A result with several files holds a folder followed by nul-separated names, which
 * GetStartPosition and GetNextPathName walk. Since m_ofn holds pointers into members, a copy of
 * the object would still point at the original's buffers.
 */
#include "mfc/FileDialog.h"

#include <algorithm>

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defExt, LPCWSTR fileName, DWORD flags,
                         LPCWSTR filter, CWnd* parent, DWORD, BOOL)
    : open_(openFileDialog), parent_(parent) {
  if (filter != nullptr) {
    filter_ = filter;
    // "Audio|*.mp3|All|*.*||" becomes nul-separated name and pattern pairs, with the trailing "||"
    // becoming the double nul that ends the list.
    std::replace(filter_.begin(), filter_.end(), L'|', L'\0');
  }
  if (defExt != nullptr) defExt_ = defExt;
  if (fileName != nullptr) {
    // At most MAX_PATH - 1 characters are copied into the MAX_PATH buffer.
    const size_t n = std::min<size_t>(std::wcslen(fileName), MAX_PATH - 1);
    std::copy(fileName, fileName + n, fileName_);
  }
  m_ofn.lStructSize = sizeof(m_ofn);
  // Empty strings become null, so the dialog gets no filter or default extension.
  m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = fileName_;
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.lpstrFileTitle = fileTitle_;
  m_ofn.nMaxFileTitle = MAX_PATH;
  m_ofn.lpstrDefExt = defExt_.empty() ? nullptr : defExt_.c_str();
  // OFN_EXPLORER is added to whatever flags the caller gave.
  m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  // The owner comes from the parent only when the caller has not set hwndOwner.
  if (m_ofn.hwndOwner == nullptr && parent_ != nullptr) m_ofn.hwndOwner = parent_->GetSafeHwnd();
  const BOOL ok = open_ ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
  // A cancel and a failure both give IDCANCEL.
  return ok ? IDOK : IDCANCEL;
}

// The text from offset at up to the next nul or the end of the buffer; an offset past the buffer
// gives an empty string.
std::wstring CFileDialog::TextAt(size_t at) const {
  if (m_ofn.lpstrFile == nullptr || at >= m_ofn.nMaxFile) return L"";
  const wchar_t* begin = m_ofn.lpstrFile + at;
  const wchar_t* end = m_ofn.lpstrFile + m_ofn.nMaxFile;
  return std::wstring(begin, std::find(begin, end, L'\0'));
}

CString CFileDialog::GetPathName() const { return CString(TextAt(0)); }

CString CFileDialog::GetFileName() const {
  // Prefers the title the dialog filled. Otherwise the name after the last '/' is used, and a path
  // without a slash gives rfind npos, so npos + 1 is 0 and the whole path is returned.
  if (m_ofn.lpstrFileTitle != nullptr && m_ofn.lpstrFileTitle[0] != L'\0')
    return CString(m_ofn.lpstrFileTitle);
  const std::wstring path = TextAt(0);
  return CString(path.substr(path.rfind(L'/') + 1));
}

CString CFileDialog::GetFileExt() const {
  // nFileExtension is the offset of the extension inside lpstrFile, and 0 means the file has none.
  if (m_ofn.nFileExtension == 0) return CString();
  return CString(TextAt(m_ofn.nFileExtension));
}

CString CFileDialog::GetFileTitle() const {
  std::wstring name = GetFileName().Str();
  // "song.live.mp3" gives "song.live", and a name without a dot is kept whole.
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return CString(name);
}

POSITION CFileDialog::GetStartPosition() const {
  // An empty result has no position, so the caller's loop never starts.
  if (m_ofn.lpstrFile == nullptr || m_ofn.nMaxFile == 0 || m_ofn.lpstrFile[0] == L'\0')
    return nullptr;
  return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

// With "/music\0a.mp3\0b.mp3\0\0": first is "/music" and afterFirst is 7. The first call takes
// "a.mp3" at 7, moves pos to 13 and returns "/music/a.mp3". The next takes "b.mp3", finds nothing
// at 19 and sets pos to null. A single result returns the whole path and clears pos.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const std::wstring first = TextAt(0);
  const size_t afterFirst = first.size() + 1;
  const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && !TextAt(afterFirst).empty();
  if (pos == nullptr || !several) {
    pos = nullptr;
    return CString(first);
  }
  size_t at = static_cast<size_t>(reinterpret_cast<wchar_t*>(pos) - m_ofn.lpstrFile);
  if (at == 0) at = afterFirst;  // the first string is the folder
  const std::wstring name = TextAt(at);
  const size_t next = at + name.size() + 1;
  pos = TextAt(next).empty() ? nullptr : reinterpret_cast<POSITION>(m_ofn.lpstrFile + next);
  // Adds no second slash when the folder already ends in one, as "/" does.
  return CString(!first.empty() && first.back() == L'/' ? first + name : first + L'/' + name);
}
