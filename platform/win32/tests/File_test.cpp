#include <gtest/gtest.h>

#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Time.h"

namespace {

TEST(FileTest, AFileInUseIsNeitherReplacedNorEmptied) {
  const auto path = testsupport::MakeTempDir("file") / "codec.ax";
  testsupport::WriteFile(path, "loaded");
  HANDLE user = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(user, INVALID_HANDLE_VALUE);
  HANDLE writer =
      CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(testsupport::ReadFile(path), "loaded");
  // Other shared readers are welcome.
  HANDLE reader =
      CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  CloseHandle(user);

  writer =
      CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(writer, "new", 3, &n, nullptr));
  const FILETIME when = win32::UnixSecondsToFileTime(1600000000);
  ASSERT_TRUE(SetFileTime(writer, &when, &when, &when));
  FILETIME got{};
  ASSERT_TRUE(GetFileTime(writer, nullptr, nullptr, &got));
  EXPECT_EQ(win32::FileTimeToUnixSeconds(got), 1600000000);
  CloseHandle(writer);
  EXPECT_EQ(testsupport::ReadFile(path), "new");
}

TEST(FileTest, OpenAndFolderErrorsSayWhy) {
  const auto dir = testsupport::MakeTempDir("file");
  EXPECT_EQ(CreateFileW((dir / "none").wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                        0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileW((dir / "a" / "b").wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryW((dir / "a" / "b").wstring().c_str(), nullptr));  // one level only
  EXPECT_TRUE(CreateDirectoryW((dir / "a").wstring().c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW((dir / "a").wstring().c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(CreateFileW((dir / "a").wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace
