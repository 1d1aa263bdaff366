#include "InstanceRecord.h"

#include <fstream>
#include <vector>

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
  const std::string path = RecordPath(), tmp = path + ".tmp";
  if (path.empty()) return;
  bool written = false;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << GetCurrentProcessId() << '\n' << win32::ToUtf8(self.data()) << '\n';
    out.close();
    written = static_cast<bool>(out);
  }
  // A half-written record must never replace a whole one.
  if (written)
    std::rename(tmp.c_str(), path.c_str());
  else
    std::remove(tmp.c_str());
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
