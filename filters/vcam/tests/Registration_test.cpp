/*
 * Exercises the camera library's registration, its automatic start of an updater, and the check
 * for a running main program. The first test loads a copy of the library through a path longer
 * than 260 bytes. It then calls the exported register and unregister entries and checks the
 * registry keys, the device listing and COM creation in between. The SystemStart fixture loads a
 * fresh copy per test into a folder with a fake updater beside it. It counts updater runs through
 * the lines that updater appends to a file. TearDown clears the test hooks so later tests see the
 * default main-process check and capture module.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "CameraLookup.h"
#include "SystemStart.h"
#include "VCam.h"
#include "VcamTestSupport.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "testsupport/ProgramRun.h"
#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Path.h"
#include "win32/Registry.h"
#include "win32/Strings.h"

using namespace vcamtest;

namespace {

using Entry = HRESULT (*)();

// Reads a string value under HKEY_CLASSES_ROOT into a zeroed 2048-character buffer. A key that
// cannot be opened yields an empty string, so a missing key compares equal to an empty value.
std::wstring RegistryText(const std::wstring& key, const wchar_t* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) !=
      static_cast<LONG>(ERROR_SUCCESS))
    return L"";
  wchar_t text[2048] = {};
  // The size offered is one character short of the buffer, so the zeroed last element always
  // terminates the string, even when the value fills the rest.
  DWORD size = sizeof(text) - sizeof(wchar_t);
  DWORD type = 0;
  RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(k);
  return text;
}

// Returns the moniker of the video-input device listed under the camera's friendly name, or null
// while it is not listed.
CComPtr<IMoniker> FindCamera() {
  return FindDevice(CLSID_VideoInputDeviceCategory, L"Corvane Tembra");
}

// The library sits two folders deep under names of 120 letters plus a suffix, so any path handling
// limited to 260 bytes would cut or mangle it.
TEST(Registration, EntersTheWholeModulePathAndListsTheCameraUntilUnregistered) {
  // Longer than 260 bytes and outside code page 936.
  const auto folder = testsupport::MakeTempDir("reg") /
                      (std::string(120, 'a') + "-\xF0\x9F\x8E\xA4") /
                      (std::string(120, 'b') + "-\xE0\xB8\x81");
  const auto library = CameraFolder(folder);
  // Guards the premise: if the path were short, the registry comparison below would prove nothing
  // about long paths.
  ASSERT_GT(library.string().size(), 260u);
  HMODULE module = LoadLibraryW(win32::FromPath(library).c_str());
  ASSERT_NE(module, nullptr);
  auto reg = reinterpret_cast<Entry>(GetProcAddress(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<Entry>(GetProcAddress(module, "DllUnregisterServer"));
  // The COM server exports are checked individually, so a missing one is reported by name without
  // stopping the test.
  for (const char* name : {"DllMain", "DllGetClassObject", "DllCanUnloadNow"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(unreg, nullptr);
  // Registration must succeed before any registry or enumeration check can mean anything.
  ASSERT_EQ(reg(), S_OK);

  const std::wstring server = L"CLSID\\{E18AF7A1-06F5-45B5-832C-462F87B13A71}";
  EXPECT_EQ(RegistryText(server, L""), L"Corvane Tembra");
  // The InprocServer32 default value must equal the whole wide path, which shows the path was
  // neither truncated nor re-encoded lossily.
  EXPECT_EQ(RegistryText(server + L"\\InprocServer32", L""), win32::FromPath(library));
  EXPECT_EQ(RegistryText(server + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  {
    HKEY k = nullptr;
    // An Instance subkey named by the filter's CLSID must exist under the category key; its Merit
    // value is compared with the exact constant the registration writes.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT,
                            L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance\\"
                            L"{E18AF7A1-06F5-45B5-832C-462F87B13A71}",
                            0, KEY_READ, &k),
              static_cast<LONG>(ERROR_SUCCESS));
    DWORD merit = 0, size = sizeof(merit), type = 0;
    RegQueryValueExW(k, L"Merit", nullptr, &type, reinterpret_cast<LPBYTE>(&merit), &size);
    RegCloseKey(k);
    EXPECT_EQ(merit, 0x200000u);
  }
  {
    // Binding the enumerated moniker must produce the camera filter itself, whose CLSID and single
    // pin name are checked.
    CComPtr<IMoniker> camera = FindCamera();
    ASSERT_NE(camera, nullptr);
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(
        camera->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
        S_OK);
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_CorvaneCapture);
    CComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(L"Corvane Tembra", &pin), S_OK);
  }
  CoFreeUnusedLibraries();

  // After unregistration the device no longer enumerates and COM reports the class as
  // unregistered.
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_EQ(FindCamera(), nullptr);
  IUnknown* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_CorvaneCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  // Nothing was negotiated: the system was not started.
  EXPECT_EQ(UpdaterStarts(folder), 0);
  FreeLibrary(module);
}

// Each test gets its own temporary folder ending in "Program Files" with a fresh library copy and
// fake updater, so update counts never leak between tests.
class SystemStart : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::MakeTempDir("start") / "Program Files";
    module_ = LoadLibraryW(win32::FromPath(CameraFolder(folder_)).c_str());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    vcam::SetMainProcessCheckForTest(nullptr);
    SetCaptureModule(nullptr);
    FreeLibrary(module_);
  }
  // Polls until at least `wanted` starts are recorded, then returns the actual count, so a caller
  // can still detect extra starts.
  int WaitForStarts(int wanted) {
    testsupport::WaitUntil([&] { return UpdaterStarts(folder_) >= wanted; });
    return UpdaterStarts(folder_);
  }
  std::filesystem::path folder_;
  HMODULE module_ = nullptr;
};

TEST_F(SystemStart, TheFirstNegotiationStartsTheUpdaterBesideTheLibraryOnce) {
  // The updater path is derived from the loaded module's own folder.
  EXPECT_EQ(UpdaterPathBeside(module_), win32::FromPath(folder_ / "CvtbUpdate.exe"));
  // Reporting the main program as not running allows the start to happen.
  vcam::SetMainProcessCheckForTest([] { return false; });
  SetCaptureModule(module_);
  HRESULT hr = S_OK;
  CUnknown* filter = CVCam::CreateInstance(nullptr, &hr);
  filter->NonDelegatingAddRef();
  // Pin 0 is the capture stream; the casts reach its negotiation methods directly.
  auto* stream = static_cast<CCorvaneCaptureStream*>(static_cast<CVCam*>(filter)->GetPin(0));
  const CMediaType other = VideoType(MEDIASUBTYPE_I420, 320, 240);
  const auto begin = std::chrono::steady_clock::now();
  // Even a refused type runs the start, and only the first time.
  EXPECT_EQ(stream->CheckMediaType(&other), E_INVALIDARG);
  // The first negotiation blocks for at least 450 ms while the start runs, even though the type is
  // refused.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(450));
  CMediaType current;
  stream->GetMediaType(0, &current);
  // A second negotiation, now of the current type, must succeed and must not start the updater
  // again.
  EXPECT_EQ(stream->CheckMediaType(&current), S_OK);
  filter->NonDelegatingRelease();
  EXPECT_EQ(WaitForStarts(1), 1);
  // The extra 100 ms gives a late second start time to appear before the count is checked once
  // more.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(UpdaterStarts(folder_), 1);
}

TEST_F(SystemStart, NoUpdaterWhileTheMainProgramRuns) {
  vcam::SetMainProcessCheckForTest([] { return true; });
  // With the main program reported running, StartSystem refuses and no updater line appears even
  // after a pause.
  EXPECT_FALSE(StartSystem(module_));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(UpdaterStarts(folder_), 0);
  vcam::SetMainProcessCheckForTest([] { return false; });
  // Once the check reports it gone, the same call succeeds and exactly one start follows.
  EXPECT_TRUE(StartSystem(module_));
  EXPECT_EQ(WaitForStarts(1), 1);
}

TEST(MainProcess, IsFoundByItsExecutableNameWithoutRegardToCase) {
  const auto folder = testsupport::MakeTempDir("main");
  // The sleep program is copied under a mixed-case name and told to sleep 10 seconds, so the
  // process lives long enough for the lookup to see it.
  std::filesystem::copy_file("/bin/sleep", folder / "corvaneTEMBRA");
  ProgramRun program(folder / "corvaneTEMBRA", {"10"});
  ASSERT_GT(program.pid(), 0);
  EXPECT_TRUE(testsupport::WaitUntil([] { return IsMainProcessRunning(); }));
}

}  // namespace
