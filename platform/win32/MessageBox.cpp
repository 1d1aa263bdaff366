// The system message box: the buttons a type asks for and its default answer; the desktop
// shows it, or an off-screen desktop prints it and answers the default.
#include <algorithm>
#include <cstdio>

#include "WindowInternal.h"
#include "win32/Strings.h"

namespace win32::detail {

const int* MessageBoxButtons(UINT type) {
  static const int buttons[][3] = {{IDOK, 0, 0},
                                   {IDOK, IDCANCEL, 0},
                                   {IDABORT, IDRETRY, IDIGNORE},
                                   {IDYES, IDNO, IDCANCEL},
                                   {IDYES, IDNO, 0},
                                   {IDRETRY, IDCANCEL, 0}};
  return buttons[std::min<UINT>(type & 0xFu, 5u)];
}

int MessageBoxDefault(UINT type) {
  const UINT def = (type >> 8) & 0xFu;
  return def > 2 || MessageBoxButtons(type)[def] == 0 ? 0 : static_cast<int>(def);
}

int PrintMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) {
  const int answer = MessageBoxButtons(type)[MessageBoxDefault(type)];
  std::fprintf(stderr, "MessageBox [%s] %s -> %d\n", win32::ToUtf8(caption).c_str(),
               win32::ToUtf8(text).c_str(), answer);
  std::fflush(stderr);
  return answer;
}

}  // namespace win32::detail

using namespace win32::detail;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return CurrentDesktop().MessageBox(owner, text != nullptr ? text : L"",
                                     caption != nullptr ? caption : L"Error", type);
}
