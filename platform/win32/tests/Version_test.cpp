/*
 * Tests reading the fixed version block from files. VersionOf gets the block's size, loads the
 * block, queries the root "\\" for a VS_FIXEDFILEINFO and splits its two 32-bit version words into
 * four 16-bit parts. Any failing step makes it return an empty list.
 */
#include "win32/Version.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Path.h"

namespace {

// The four parts of a file's version, or an empty list.
std::vector<DWORD> VersionOf(const std::wstring& file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &len)) return {};
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  return {info->dwFileVersionMS >> 16, info->dwFileVersionMS & 0xFFFF, info->dwFileVersionLS >> 16,
          info->dwFileVersionLS & 0xFFFF};
}

}  // namespace

TEST(Version, StampedFilesCarryTheirVersion) {
  wchar_t self[4096];
  GetModuleFileNameW(nullptr, self, 4096);
  EXPECT_EQ(VersionOf(self), (std::vector<DWORD>{2, 5, 1, 7}));
  // The executable's path with ".exe" appended is expected to read the same stamp.
  EXPECT_EQ(VersionOf(std::wstring(self) + L".exe"), (std::vector<DWORD>{2, 5, 1, 7}));
  const std::wstring dir = win32::FromPath(testsupport::TestsDir());
  EXPECT_EQ(VersionOf(dir + L"/CvtbTestMod.dll"), (std::vector<DWORD>{3, 4, 5, 6}));
}

TEST(Version, FilesWithoutTheNoteHaveNone) {
  SetLastError(0);
  // A file with no version note reports ERROR_RESOURCE_TYPE_NOT_FOUND and a missing file reports
  // ERROR_FILE_NOT_FOUND. A text file that is not ELF also gives size 0.
  EXPECT_EQ(GetFileVersionInfoSizeW(L"/bin/sh", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(GetFileVersionInfoSizeW(L"/no/such/file", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  const auto text = testsupport::MakeTempDir("v") / "notes.txt";
  testsupport::WriteFile(text, "not an ELF file");
  EXPECT_EQ(GetFileVersionInfoSizeW(win32::FromPath(text).c_str(), nullptr), 0u);

  wchar_t self[4096];
  GetModuleFileNameW(nullptr, self, 4096);
  std::vector<BYTE> block(GetFileVersionInfoSizeW(self, nullptr));
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(block.size()), block.data()));
  LPVOID p = nullptr;
  UINT len = 0;
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileVersion", &p, &len));
}
