#pragma once
// The search box's history file: the most recent search first, at most five distinct lines in
// code page 936, each ended by CR LF.
#include <string>
#include <vector>

// "<data folder>/search_history.txt".
std::wstring SearchHistoryPath();
// A missing or unreadable file gives an empty history.
std::vector<std::wstring> ReadSearchHistory(const std::wstring& path);
// Puts the query in front and replaces the file; false, with the old file as it was, when the
// new one cannot be written.
bool SaveSearchHistory(const std::wstring& path, const std::wstring& query);
