/*
 * Tests of the module layer. GetModuleFileName returns the executable's path and reports
 * truncation. DLL names load the matching lib<Name>.so from the tests' folder, ignoring case and
 * sharing one handle with reference counts. LoadLibrary never searches other places. A system
 * module offers only the exports registered for it.
 */
#include "win32/Module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

std::string SelfExe() {
  char buf[PATH_MAX];
  // readlink does not terminate the buffer, so its returned length sizes the string.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n));
}

// Registered below as a system export; its return of 7 shows that the call reached this function.
INT_PTR Answer7() { return 7; }

}  // namespace

TEST(Module, FileNameOfTheProgram) {
  wchar_t buf[4096];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  EXPECT_EQ(win32::ToUtf8(std::wstring(buf, n)), SelfExe());
  EXPECT_EQ(win32::ToUtf8(win32::ProgramFolder()), testsupport::TestsDir().string());
  // Too small: cut to size - 1, the size comes back and the error says why.
  wchar_t small[5];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The four characters kept are compared with the first four UTF-8 bytes, which matches only
  // while the path starts with ASCII characters.
  EXPECT_EQ(std::wstring(small), win32::FromUtf8(SelfExe().substr(0, 4)));
  char narrow[4096];
  // The narrow form returns the length without the terminator, the same as the UTF-8 byte count of
  // the path.
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleW(nullptr), narrow, 4096), SelfExe().size());
}

TEST(Module, LoadsDllNamesAsSharedObjectsWithoutRegardToCase) {
  const std::wstring dir = win32::FromPath(testsupport::TestsDir());
  HMODULE a = LoadLibraryW((dir + L"/CvtbTestMod.dll").c_str());
  ASSERT_NE(a, nullptr);
  // A different spelling of case must give the same handle, not a second load.
  HMODULE b = LoadLibraryW((dir + L"/cvtbtestmod.DLL").c_str());
  EXPECT_EQ(a, b);
  // A bare name means the program folder (here the tests' folder).
  HMODULE c = LoadLibraryW(L"cvtbtestmod.dll");
  EXPECT_EQ(c, a);
  // This releases the reference taken by the bare-name load; a and b still hold theirs.
  FreeLibrary(c);
  EXPECT_EQ(GetModuleHandleW((dir + L"/CVTBTESTMOD.dll").c_str()), a);
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(a, "CvtbTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  wchar_t path[4096];
  GetModuleFileNameW(a, path, 4096);
  // The reported file is the shared object actually loaded: lib prefix, .so suffix, original case.
  EXPECT_EQ(std::wstring(path), dir + L"/libCvtbTestMod.so");
  EXPECT_EQ(win32::ModuleFromAddress(reinterpret_cast<const void*>(answer)), a);
  EXPECT_EQ(win32::ModuleFromAddress(reinterpret_cast<const void*>(&SelfExe)),
            GetModuleHandleW(nullptr));
  SetLastError(0);
  // A name that this module does not export yields null with ERROR_PROC_NOT_FOUND, even though
  // another module has it.
  EXPECT_EQ(GetProcAddress(a, "MiniDumpWriteDump"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // There were two loads left after c, so both frees succeed.
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_TRUE(FreeLibrary(a));
}

TEST(Module, NeverSearchesForLibraries) {
  // These are a name with no file, a relative path with a folder, and a system name with no
  // exports registered. Each fails with ERROR_MOD_NOT_FOUND rather than being looked for
  // elsewhere.
  const wchar_t* names[] = {L"nosuch.dll", L"tests/CvtbTestMod.dll", L"dbgeng.dll"};
  for (const wchar_t* name : names) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr) << win32::ToUtf8(name);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
}

TEST(Module, SystemModulesExposeTheLayersOwnExports) {
  // Registration must come before the lookup; the handle is then found under any case, with or
  // without the .dll suffix.
  win32::RegisterSystemExport(L"user32", "SetLayeredWindowAttributes",
                              reinterpret_cast<FARPROC>(&Answer7));
  HMODULE user32 = GetModuleHandleW(L"User32.DLL");
  ASSERT_NE(user32, nullptr);
  EXPECT_EQ(LoadLibraryW(L"user32.dll"), user32);
  FARPROC f = GetProcAddress(user32, "SetLayeredWindowAttributes");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(reinterpret_cast<INT_PTR (*)()>(f)(), 7);
  // Exports that were never registered stay absent from the system module.
  EXPECT_EQ(GetProcAddress(user32, "UpdateLayeredWindow"), nullptr);
  EXPECT_TRUE(FreeLibrary(user32));
}
