// Arbitrary bytes as a codec package: unpacked over an installed file, then entries read as
// the skin reader and the toolkit read them, and every entry through their one entry reader
// under a small cap. The package goes in whole or not at all, nothing lands outside the target
// folder, and no read holds more than its cap. Crashes, sanitizer reports and broken invariants
// all stop the run.
#include <minizip/unzip.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "SkinZipManager.h"
#include "duilib/UIManager.h"
#include "duilib/UIZipEntry.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const fs::path& Sandbox() {
  static const fs::path path = [] {
    const char* dir = std::getenv("TMPDIR");
    return fs::path(dir ? dir : "/tmp") / ("archive_fuzz_" + std::to_string(getpid()));
  }();
  return path;
}

const std::string kInstalled = "installed codec";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the folder; with `deep`, every path below it, relative to it.
std::set<std::string> Listing(const fs::path& folder, bool deep = false) {
  std::set<std::string> names;
  if (deep) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.insert(entry.path().lexically_relative(folder).string());
  } else {
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
  }
  return names;
}

// Every entry read whole within the cap, or refused with nothing kept.
void CheckEntryReads(const fs::path& package) {
  constexpr std::size_t kSmallCap = 1024;
  unzFile zip = unzOpen64(package.c_str());
  if (zip == nullptr) return;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::string bytes = "stale";
    switch (DuiLib::ReadCurrentZipEntry(zip, bytes, kSmallCap)) {
      case DuiLib::ZipEntryRead::kWhole:
        Check(bytes.size() == info.uncompressed_size && bytes.size() <= kSmallCap);
        break;
      case DuiLib::ZipEntryRead::kTooLarge:
        Check(info.uncompressed_size > kSmallCap && bytes.empty());
        break;
      default:
        Check(bytes.empty());
        break;
    }
  }
  unzClose(zip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // sandbox/ holds the package and outer/; outer/ holds only the target folder.
  std::error_code ec;
  fs::remove_all(Sandbox(), ec);
  const fs::path target = Sandbox() / "outer" / "插件 目录";
  fs::create_directories(target);
  std::ofstream(target / "a.ax", std::ios::binary) << kInstalled;
  const fs::path package = Sandbox() / "包 1.cvz";
  std::ofstream(package, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  CSkinZipManager reader(win32::FromUtf8(package.string()));
  const int result =
      reader.ExtractAll(win32::FromUtf8(package.string()), win32::FromUtf8(target.string()));
  Check(result >= 0 && result <= 4);
  Check(Listing(Sandbox()) == std::set<std::string>({"包 1.cvz", "outer"}));
  Check(Listing(Sandbox() / "outer") == std::set<std::string>({"插件 目录"}));
  const std::set<std::string> installed = Listing(target, true);
  for (const std::string& name : installed)
    Check(name.find(".cvtmp") == std::string::npos && name.find(".cvold") == std::string::npos);
  if (result != 0) {
    Check(installed == std::set<std::string>({"a.ax"}));
    Check(ReadAll(target / "a.ax") == kInstalled);
  }
  for (const auto& entry : fs::recursive_directory_iterator(target)) Check(!entry.is_symlink());

  reader.ReadEntryText(L"layout.xml");
  reader.GetInnerSkinStream(L"图片.png");
  CheckEntryReads(package);
  DuiLib::CPaintManagerUI::SetResourceZip(win32::FromUtf8(package.string()).c_str(), false);
  std::string bytes;
  if (DuiLib::CPaintManagerUI::LoadResource(L"images/按钮.png", bytes))
    Check(bytes.size() <= DuiLib::kMaxSkinEntryBytes);
  DuiLib::CPaintManagerUI::SetResourceZip(L"", false);
  return 0;
}
