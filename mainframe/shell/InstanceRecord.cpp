#include "InstanceRecord.h"

#include <fstream>
#include <vector>

#include "win32/Debug.h"
#include "win32/FileReplace.h"
#include "win32/Folders.h"
#include "win32/Module.h"
#include "win32/Process.h"
#include "win32/Strings.h"

namespace {

// Empty when the user has no private runtime folder: then nothing is recorded or trusted.
std::string RecordPath() {
  const std::string folder = win32::RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/CorvaneTembra.instance";
}

}  // namespace

void WriteInstanceRecord() {
  std::vector<wchar_t> self(4096);
  GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::string path = RecordPath();
  if (path.empty()) return;
  // A half-written record must never replace a whole one.
  const std::string text =
      std::to_string(GetCurrentProcessId()) + '\n' + win32::ToUtf8(self.data()) + '\n';
  if (!win32::ReplaceFileAtomically(path, text, win32::Lasting::kThisSession))
    OutputDebugStringA("cvtb instance record not written\n");
}

bool ReadInstanceRecord(InstanceRecord& record) {
  const std::string path = RecordPath();
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  std::string exe;
  if (!(in >> record.processId)) return false;
  in.ignore(1);
  if (!std::getline(in, exe) || exe.empty()) return false;
  record.executable = win32::FromUtf8(exe);
  return true;
}
