/*
 * Tests the registry layer, which keeps each root key in a .reg file under RegistryFolder(). The
 * tests create and reopen keys under names in any letter case, write and read string and number
 * values, and follow the size protocol for buffers that are too small. They also check that keys
 * and values whose names hold a NUL are dropped while the file is read, and that class keys can be
 * listed and removed as trees. The helpers write strings with their terminator and list a key's
 * children in the order enumeration returns them.
 */
#include "win32/Registry.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "win32/Error.h"

namespace {

// The size is in bytes and includes the terminating NUL, so a 3-character text takes (3 + 1) * 2 =
// 8 bytes.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::vector<std::wstring> Children(HKEY key) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  // Stops at the first failure, normally the end of the list; a name too long for the buffer also
  // ends the walk there.
  for (DWORD i = 0;; ++i) {
    // In and out: the buffer size in characters going in, the name length without the NUL coming
    // back.
    DWORD len = 256;
    if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name, len);
  }
  return names;
}

}  // namespace

TEST(Registry, StringsAndNumbersRoundTripThroughTheFile) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velnor", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // Expects a sandbox with no such key yet, so the key is created rather than opened.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(SetString(key, L"AppPath", L"/opt/velnor \"8\"\\bin"), ERROR_SUCCESS);
  const DWORD number = 7679;
  EXPECT_EQ(RegSetValueExW(key, L"Build", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Closing the key leaves the root's file on disk.
  EXPECT_TRUE(std::filesystem::exists(win32::RegistryFolder() + "/HKEY_CURRENT_USER.reg"));

  // Read back through a new handle, names in any case.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\VELNOR", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer asks only for the type and the size in bytes.
  ASSERT_EQ(RegQueryValueExW(key, L"apppath", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  const std::wstring expected = L"/opt/velnor \"8\"\\bin";
  EXPECT_EQ(size, (expected.size() + 1) * sizeof(wchar_t));
  std::vector<wchar_t> text(size / sizeof(wchar_t));
  // With 8 bytes the text does not fit: the call fails with ERROR_MORE_DATA and writes the needed
  // size back into small.
  DWORD small = 8;
  EXPECT_EQ(RegQueryValueExW(key, L"AppPath", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(text.data()), &small),
            ERROR_MORE_DATA);
  EXPECT_EQ(small, size);
  // size still holds the full size from the first query, so this read succeeds.
  EXPECT_EQ(RegQueryValueExW(key, L"AppPath", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(text.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text.data()), expected);
  DWORD read = 0;
  size = sizeof read;
  EXPECT_EQ(RegQueryValueExW(key, L"Build", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read, 7679u);
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // Deleting by name also ignores letter case.
  EXPECT_EQ(RegDeleteValueW(key, L"BUILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, L"Build", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // A failed open leaves the output handle null.
  EXPECT_EQ(key, nullptr);
}

TEST(Registry, AFileKeyNamedWithANulIsLeftOut) {
  // Found by the files fuzzer: such a child opened as its parent again, so a walk never ended.
  std::filesystem::create_directories(win32::RegistryFolder());
  {
    using namespace std::string_literals;  // the texts hold NULs
    std::ofstream file(win32::RegistryFolder() + "/HKEY_USERS.reg", std::ios::binary);
    // The s suffix keeps the embedded NULs in the text. The first child's name and the value n\0x
    // each hold a NUL and must be dropped. m must remain, and the test expects it to read back as
    // 8.
    file << "[\"Software\"]\n[\"Software\\\\\0fre\"]\n\"v\"=4:07000000\n"s
         << "[\"Software\\\\歌 曲\"]\n\"n\0x\"=4:07000000\n\"m\"=4:08000000\n"s;
  }
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, L"Software", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(Children(software), std::vector<std::wstring>{L"歌 曲"});
  HKEY song = nullptr;
  ASSERT_EQ(RegOpenKeyExW(software, L"歌 曲", 0, KEY_READ, &song), ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(song, L"m", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 8u);
  // The value whose name held a NUL is not kept under its text cut short at the NUL.
  EXPECT_EQ(RegQueryValueExW(song, L"n", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(song);
  RegCloseKey(software);
}

TEST(Registry, ClassRegistrationTreesCanBeListedAndRemoved) {
  const wchar_t* clsid = L"CLSID\\{E18AF7A1-06F5-45B5-832C-462F87B13A71}";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(clsid) + L"\\InprocServer32").c_str(),
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A null name writes the key's default value.
  EXPECT_EQ(SetString(key, nullptr, L"/opt/cvtb/libCorvaneCapture.so"), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, L"ThreadingModel", L"Both"), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{AAA}", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY classes = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes), ERROR_SUCCESS);
  // The test expects the two children in this order.
  EXPECT_EQ(Children(classes),
            (std::vector<std::wstring>{L"{AAA}", L"{E18AF7A1-06F5-45B5-832C-462F87B13A71}"}));
  HKEY server = nullptr;
  // Lower-case GUID letters and a two-level path relative to an opened key still find the server
  // key.
  ASSERT_EQ(RegOpenKeyExW(classes, L"{e18af7a1-06f5-45b5-832c-462f87b13a71}\\InprocServer32", 0,
                          KEY_READ, &server),
            ERROR_SUCCESS);
  wchar_t path[256];
  // The size is given in bytes, not characters.
  DWORD size = sizeof path;
  EXPECT_EQ(
      RegQueryValueExW(server, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(path, L"/opt/cvtb/libCorvaneCapture.so");
  RegCloseKey(server);

  // A key with subkeys is not deleted alone; the tree call removes all of it.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, clsid), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, clsid), ERROR_SUCCESS);
  EXPECT_EQ(Children(classes), std::vector<std::wstring>{L"{AAA}"});
  // A key with no subkeys can be deleted through a handle to its parent.
  EXPECT_EQ(RegDeleteKeyW(classes, L"{AAA}"), ERROR_SUCCESS);
  EXPECT_TRUE(Children(classes).empty());
  RegCloseKey(classes);
}
