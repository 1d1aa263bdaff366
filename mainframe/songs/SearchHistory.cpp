#include "SearchHistory.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ShellFunctions.h"
#include "win32/FileReplace.h"
#include "win32/Strings.h"

namespace {

constexpr size_t kMaxHistory = 5;
constexpr unsigned kCodePage936 = 936;

std::string NarrowPath(const std::wstring& path) { return win32::ToUtf8(path); }

// Adds the entry unless it is there already; false once the list is full.
bool AddDistinct(std::vector<std::wstring>& list, const std::wstring& entry) {
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
  return list.size() < kMaxHistory;
}

}  // namespace

std::wstring SearchHistoryPath() { return GetAppDataFolder() + L"/search_history.txt"; }

std::vector<std::wstring> ReadSearchHistory(const std::wstring& path) {
  std::vector<std::wstring> history;
  std::ifstream in(NarrowPath(path), std::ios::binary);
  if (!in) return history;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!AddDistinct(history, win32::FromCodePage(kCodePage936, line))) break;
  }
  return history;
}

bool SaveSearchHistory(const std::wstring& path, const std::wstring& query) {
  std::vector<std::wstring> entries = ReadSearchHistory(path);
  entries.insert(entries.begin(), query);
  std::vector<std::wstring> written;
  std::ostringstream text;
  for (const std::wstring& entry : entries)
    if (!AddDistinct(written, entry)) break;
  for (const std::wstring& entry : written)
    text << win32::ToCodePage(kCodePage936, entry) << "\r\n";
  // A write that fails part of the way (a full disk, a killed run) leaves the old history.
  return win32::ReplaceFileAtomically(NarrowPath(path), text.str());
}
