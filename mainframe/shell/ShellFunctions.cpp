/*
 * Stateless wrappers over the window system's and the program's utility calls for folders, text
 * conversion, byte-limited truncation, extensions, versions and MD5. The UTF-8 conversions call
 * once to size the buffer, including its ending zero, and again to fill it. TruncateAnsiText cuts
 * by bytes and then relies on DropDanglingLeadByte to keep whole characters.
 */
#include "ShellFunctions.h"

#include <vector>

#include "utility/Utility.h"
#include "win32/Folders.h"
#include "win32/Strings.h"

namespace {

// Appended to both special folders, so the data and documents folders end in the same name.
constexpr const wchar_t* kDataFolderName = L"/CVtembra";

}  // namespace

std::wstring GetAppDataFolder() { return GetSpecialDir(CSIDL_APPDATA) + kDataFolderName; }
bool MakeAppDataFolder() { return win32::MakePrivateFolder(win32::ToUtf8(GetAppDataFolder())); }
std::wstring GetDocumentsFolder() { return GetSpecialDir(CSIDL_PERSONAL) + kDataFolderName; }
std::wstring GetSkinFolder() { return GetExeDir() + L"/skin"; }

void WideToUtf8(const std::wstring& text, std::string& out) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // When the sizing call fails it returns 0, and the one-element zeroed buffer makes out empty.
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 1), 0);
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buf.data(), size, nullptr, nullptr);
  out = buf.data();
}

std::string ToUtf8String(const std::wstring& text) {
  std::string out;
  WideToUtf8(text, out);
  return out;
}

void Utf8ToWide(const std::string& text, std::wstring& out) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::vector<wchar_t> buf(static_cast<size_t>(size > 0 ? size : 1), 0);
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, buf.data(), size);
  out = buf.data();
}

std::string WideToAnsi(const wchar_t* text) {
  if (text == nullptr) return "";
  return win32::ToCodePage(CP_THREAD_ACP, text);
}

void DropDanglingLeadByte(std::string& text) {
  // Walk whole characters: a trail byte may be anything from 0x40 up, so counting bytes with
  // the high bit set cannot tell where characters end.
  size_t i = 0;
  while (i < text.size()) {
    if (!win32::IsGbkLeadByte(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (i + 1 < text.size()) {
      i += 2;
    } else {
      // Only a lead byte in the last position can be unfinished, because the walk never splits an
      // earlier pair.
      text.pop_back();
      return;
    }
  }
}

void TruncateAnsiText(std::wstring& text, int limit) {
  std::string bytes = win32::ToCodePage(CP_THREAD_ACP, text);
  if (static_cast<long long>(bytes.size()) <= limit) return;
  // The text plus "..." is at most limit + 1 bytes. For example, limit 10 keeps 8 bytes and gives
  // 11, or 10 when a lead byte is dropped. A limit of 2 or less keeps only "...".
  bytes.resize(static_cast<size_t>(limit > 2 ? limit - 2 : 0));
  DropDanglingLeadByte(bytes);
  bytes += "...";
  text = win32::FromCodePage(CP_THREAD_ACP, bytes);
}

std::wstring RemoveFileExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring ReplaceFileExtension(const std::wstring& path, const std::wstring& extension) {
  return RemoveFileExtension(path) + L"." + extension;
}

DWORD GetPackedVersion() {
  DWORD major = 0, minor = 0, build = 0, revision = 0;
  if (!GetModuleVersion(nullptr, &major, &minor, &build, &revision)) return 0;
  // A revision of 4096 or more carries into build's bits. For example, 2.5, build 3, revision 7
  // packs to 0x02053007.
  return ((major & 0xFF) << 24) | ((minor & 0xFF) << 16) | (((build << 12) + revision) & 0xFFFF);
}

WORD GetOsVersion() {
  DWORD major = 0, minor = 0;
  GetOsVersionInfo(&major, &minor);
  return static_cast<WORD>(((major & 0xFF) << 8) | (minor & 0xFF));
}

std::string GetFileMd5(const std::wstring& path) {
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!NSFileHelper::File2Buffer(path, &data, &size)) return "";
  // An empty file gives an empty digest, the same as an unreadable one.
  std::string digest = size == 0 ? "" : md5(data, size);
  delete[] data;
  return digest;
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title) {
  return NSFileHelper::BrowseForFolder(
      title, BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX, owner);
}
