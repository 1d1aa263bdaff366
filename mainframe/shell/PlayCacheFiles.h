#pragma once
// The files a play-while-download keeps beside a song's play cache while the song is not whole:
// the bytes that came, and where the valid ones start. A later play of the song goes on from
// them, so they are the song's as much as the cache file is.
#include <string>

inline std::wstring PlayCachePartPath(const std::wstring& cache) { return cache + L".tmp"; }
inline std::wstring PlayCachePartStartPath(const std::wstring& cache) {
  return PlayCachePartPath(cache) + L".inf";
}
