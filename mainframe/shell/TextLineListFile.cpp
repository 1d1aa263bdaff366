// The plain list files (search history, media list, picture list, user sound list). Their
// text is code page 936; a character 936 cannot hold (Korean, emoji, rare CJK) is written in
// its four-byte GB18030 form instead of being lost, which leaves every other byte as 936 has it.
#include <cstdio>

#include "MessageBox.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/FileReplace.h"
#include "win32/Strings.h"

bool ReadTextLines(const std::wstring& path, std::list<std::wstring>& lines) {
  FILE* f = std::fopen(win32::ToUtf8(path).c_str(), "rbe");
  if (f == nullptr) return false;
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  lines.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(win32::FromCodePage(CP_GB18030, line));
    start = end + 1;
  }
  return true;
}

// A write that fails (a full disk) leaves the old list as it was, and says so.
bool WriteTextLines(const std::wstring& path, const std::list<std::wstring>& lines) {
  std::string text;
  for (const auto& line : lines) text += win32::ToCodePage(CP_GB18030, line) + "\r\n";
  if (win32::ReplaceFileAtomically(win32::ToUtf8(path), text)) return true;
  const DWORD error = GetLastError();
  Log(LOG_ERROR, L"list file not saved:%s error:%u", path.c_str(), error);
  // The log's own write may have set another.
  SetLastError(error);
  return false;
}

void ShowListNotSaved(HWND owner, DWORD error) {
  ShowMessageBox(
      owner,
      error == ERROR_DISK_FULL ? L"列表保存失败：磁盘空间不足" : L"列表保存失败：文件无法写入",
      L"提示", 0x40, L"确定");
}
