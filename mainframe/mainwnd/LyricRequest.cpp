#include "LyricRequest.h"

#include "SongItemInfo.h"
#include "utility/Text.h"
#include "win32/Strings.h"

namespace {

constexpr size_t kCleanBufferChars = 1024;

std::wstring WithoutExtension(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring Encode(const std::wstring& text) {
  return win32::FromUtf8(CURLEncode::URLEncode(win32::ToUtf8(text)));
}

}  // namespace

std::wstring CleanFileNameSpec(const std::wstring& name) {
  std::wstring clean = name.substr(0, kCleanBufferChars - 1);
  for (wchar_t& c : clean)
    if (c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'_';
  return clean;
}

std::wstring LyricFilePathIn(const std::wstring& folder, const std::wstring& fileName,
                             const std::wstring& hash, bool marked) {
  // Only the name's own extension goes: a dot in the folder is not one. The name fits the
  // folder's file system by the rule of every file named after a song.
  return folder + L"/" +
         SafePathComponent(WithoutExtension(CleanFileNameSpec(fileName)) + L".zwl", folder, hash,
                           marked);
}

std::wstring LyricRequestUrl(const std::wstring& host, const std::wstring& fileName,
                             const std::wstring& hash, int durationMs) {
  std::wstring base = host;
  while (!base.empty() && base.back() == L'/') base.pop_back();
  return base + L"/new/app/i/zwl.php?cmd=200&keyword=" + Encode(WithoutExtension(fileName)) +
         L"&timelength=" + std::to_wstring(durationMs) + L"&type=1&hash=" + Encode(hash);
}
