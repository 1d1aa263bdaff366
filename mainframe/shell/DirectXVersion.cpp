#include "DirectXVersion.h"

#include <cwctype>
#include <vector>

#include "utility/Files.h"
#include "win32/Version.h"

namespace {

constexpr ULONGLONG Version(ULONGLONG w, ULONGLONG x, ULONGLONG y, ULONGLONG z) {
  return (w << 48) | (x << 32) | (y << 16) | z;
}

struct Step {
  const wchar_t* file;
  ULONGLONG atLeast4;  // threshold for files of major part 4 (or any major part)
  ULONGLONG atLeast5;  // threshold for major part 5; 0: the file needs no second form
  bool anyVersion;     // a readable version is enough
  int major, minor;
  wchar_t letter;
};

const Step kSteps[] = {
    {L"ddraw.dll", Version(4, 2, 0, 95), 0, false, 1, 0, L' '},
    {L"ddraw.dll", Version(4, 3, 0, 1096), 0, false, 2, 0, L' '},
    {L"ddraw.dll", Version(4, 4, 0, 68), 0, false, 3, 0, L' '},
    {L"d3drg8x.dll", Version(4, 4, 0, 70), 0, false, 3, 0, L'a'},
    {L"ddraw.dll", Version(4, 5, 0, 155), 0, false, 5, 0, L' '},
    {L"ddraw.dll", Version(4, 6, 0, 318), 0, false, 6, 0, L' '},
    {L"ddraw.dll", Version(4, 6, 0, 436), 0, false, 6, 1, L' '},
    {L"dplayx.dll", Version(4, 6, 3, 518), 0, false, 6, 1, L'a'},
    {L"ddraw.dll", Version(4, 7, 0, 700), 0, false, 7, 0, L' '},
    {L"dinput.dll", Version(4, 7, 0, 716), 0, false, 7, 0, L'a'},
    {L"ddraw.dll", Version(4, 8, 0, 400), Version(5, 1, 2258, 400), false, 8, 0, L' '},
    {L"d3d8.dll", Version(4, 8, 1, 881), Version(5, 1, 2600, 881), false, 8, 1, L' '},
    {L"d3d8.dll", Version(4, 8, 1, 901), Version(5, 1, 2600, 901), false, 8, 1, L'a'},
    {L"mpg2splt.ax", Version(6, 3, 1, 885), 0, false, 8, 1, L'b'},
    {L"dpnet.dll", Version(4, 9, 0, 134), Version(5, 2, 3677, 134), false, 8, 2, L' '},
    {L"d3d9.dll", 0, 0, true, 9, 0, L' '},
    {L"d3d10.dll", 0, 0, true, 10, 0, L' '},
    {L"d3d11.dll", 0, 0, true, 11, 0, L' '},
};

bool Passes(const Step& step, ULONGLONG version) {
  if (step.anyVersion) return true;
  if (step.atLeast5 == 0) return version >= step.atLeast4;
  // Two forms: the release for the older (4) and the newer (5) system libraries.
  const ULONGLONG majorPart = version >> 48;
  if (majorPart == 4) return version >= step.atLeast4;
  if (majorPart == 5) return version >= step.atLeast5;
  return false;
}

}  // namespace

bool ReadFileVersion(const std::wstring& path, ULONGLONG& version) {
  int major = 0, minor = 0, build = 0, revision = 0;
  if (!NSFileHelper::GetFileVersion(path, major, minor, build, revision)) return false;
  version = (static_cast<ULONGLONG>(major) << 48) | (static_cast<ULONGLONG>(minor) << 32) |
            (static_cast<ULONGLONG>(build) << 16) | static_cast<ULONGLONG>(revision);
  return true;
}

HRESULT ProbeDirectXVersion(const std::wstring& systemFolder, const FileVersionReader& reader,
                            int* major, int* minor, wchar_t* letter) {
  int maj = 0, min = 0;
  wchar_t let = L' ';
  if (!systemFolder.empty() && reader) {
    std::wstring folder = systemFolder;
    if (folder.back() != L'/') folder += L'/';
    // Every passing step overwrites the result: the last one wins.
    for (const Step& step : kSteps) {
      ULONGLONG version = 0;
      if (!reader(folder + step.file, version) || !Passes(step, version)) continue;
      maj = step.major;
      min = step.minor;
      let = step.letter;
    }
  }
  if (major != nullptr) *major = maj;
  if (minor != nullptr) *minor = min;
  if (letter != nullptr) *letter = let;
  return S_OK;
}

HRESULT GetDirectXVersion(int* major, int* minor, wchar_t* letter) {
  if (major != nullptr) *major = 0;
  if (minor != nullptr) *minor = 0;
  if (letter != nullptr) *letter = L' ';
  // There is no system folder of graphics libraries with version resources here.
  const HRESULT hr = ProbeDirectXVersion(std::wstring(), &ReadFileVersion, major, minor, letter);
  if (letter != nullptr)
    *letter = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*letter)));
  return hr;
}
