#pragma once
// Where a song's lyric file lives and the request that asks the lyric service for it.
#include <string>

// The name with every character a file name cannot hold (\ / : * ? " < > | and control
// characters) replaced by "_"; at most 1023 characters are kept.
std::wstring CleanFileNameSpec(const std::wstring& name);
// folder + "/" + the cleaned name with ".zwl" in place of its extension (appended without one),
// as one path component of the song with that hash (with its mark when asked).
std::wstring LyricFilePathIn(const std::wstring& folder, const std::wstring& fileName,
                             const std::wstring& hash, bool marked = false);
// The request's address on the service host: keyword (the name without its extension) and hash
// as URL-encoded UTF-8, the duration in ms as decimal text.
std::wstring LyricRequestUrl(const std::wstring& host, const std::wstring& fileName,
                             const std::wstring& hash, int durationMs);
