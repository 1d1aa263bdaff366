// The crash reporter's side of the crash handler: it runs in its own process, started by the
// failing one, so it may allocate, log, write files and use the network.
#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "CrashHandler.h"
#include "FtpClient.h"
#include "LastExitTime.h"
#include "SettingBounds.h"
#include "ShellFunctions.h"
#include "UsageReport.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "utility/Machine.h"
#include "utility/Text.h"
#include "win32/File.h"
#include "win32/Ini.h"
#include "win32/Module.h"
#include "win32/Strings.h"
#include "win32/Time.h"

namespace {

constexpr DWORD kLogTailSize = 20480;
constexpr const char* kFallbackAddress = "127.0.0.1";
constexpr wchar_t kServerSection[] = L"crashdump";
constexpr int kDefaultPort = 32100;
constexpr const wchar_t* kDefaultHost = L"localhost";
constexpr const wchar_t* kDefaultUser = L"corvanetembra";
constexpr const wchar_t* kDefaultPassword = L"Tazelo583";
constexpr std::size_t kZipChunk = 1 << 20;

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

// Opened for reading while the log's writer keeps writing.
FileHandle OpenShared(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return FileHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

std::uint64_t SizeOf(HANDLE file) {
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool ReadExactly(HANDLE file, BYTE* out, std::uint64_t size) {
  while (size > 0) {
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(size, 1u << 30));
    DWORD read = 0;
    if (!ReadFile(file, out, want, &read, nullptr) || read == 0) return false;
    out += read;
    size -= read;
  }
  return true;
}

std::wstring IniText(const wchar_t* key, const wchar_t* defaultValue) {
  wchar_t buffer[260] = {};
  GetPrivateProfileStringW(kServerSection, key, defaultValue, buffer, 260, OptionIniPath().c_str());
  return buffer;
}

bool AddEntry(zipFile zip, const std::wstring& name, const BYTE* data, std::uint64_t size) {
  zip_fileinfo info{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
  const std::string entry = WideToAnsi(name.c_str());
  if (zipOpenNewFileInZip64(zip, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION, size >= 0xFFFFFFFFu ? 1 : 0) != ZIP_OK)
    return false;
  bool ok = true;
  for (std::uint64_t done = 0; ok && done < size;) {
    const auto n = static_cast<unsigned>(std::min<std::uint64_t>(size - done, kZipChunk));
    ok = zipWriteInFileInZip(zip, data + done, n) == ZIP_OK;
    done += n;
  }
  return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// The log's last 20480 bytes as an entry named after a fresh dump name.
bool AddLogTailToZip(const std::wstring& logPath, zipFile zip, bool isUpdaterLog) {
  std::vector<BYTE> tail(kLogTailSize, 0);
  if (!ReadFileTail(logPath, tail.data(), kLogTailSize)) return false;
  const std::wstring name =
      CCrashHandler::MakeDumpFileName() + (isUpdaterLog ? L".update.log.txt" : L".log.txt");
  return AddEntry(zip, name, tail.data(), tail.size());
}

bool WriteArchive(const std::wstring& archive, const std::wstring& dumpPath,
                  const std::string& dump, const std::wstring& logPath) {
  zipFile zip = zipOpen64(win32::ToUtf8(archive).c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  const std::wstring dumpName = dumpPath.substr(dumpPath.rfind(L'/') + 1);
  bool ok = AddEntry(zip, dumpName, reinterpret_cast<const BYTE*>(dump.data()), dump.size());
  // A missing or empty log only leaves its entry out.
  AddLogTailToZip(logPath, zip, false);
  AddLogTailToZip(GetAppDataFolder() + L"/update.log.txt", zip, true);
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  return ok;
}

// The usage report travels on a thread of its own; the reporter gives it this long before it
// ends.
constexpr DWORD kReportTravelMs = 1500;
constexpr DWORD kReportEndMs = 500;

void RemoveFile(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove(win32::ToUtf8(path), ignored);
}

}  // namespace

CrashDumpServer ReadCrashDumpServer() {
  CrashDumpServer server;
  server.host = win32::ToUtf8(IniText(L"Server", kDefaultHost));
  constexpr int kHighestPort = 65535;
  server.port = SettingWithin(static_cast<int>(GetPrivateProfileIntW(
                                  kServerSection, L"Port", kDefaultPort, OptionIniPath().c_str())),
                              1, kHighestPort, kDefaultPort);
  server.user = win32::ToCodePage(CP_ACP, IniText(L"User", kDefaultUser));
  server.password = win32::ToCodePage(CP_ACP, IniText(L"Password", kDefaultPassword));
  return server;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  const FileHandle file = OpenShared(path);
  if (!file) return false;
  const std::uint64_t size = SizeOf(file.get());
  if (size == 0) return false;
  std::string buffer(size, '\0');
  if (!ReadExactly(file.get(), reinterpret_cast<BYTE*>(buffer.data()), size)) return false;
  bytes.swap(buffer);
  return true;
}

bool ReadFileTail(const std::wstring& path, BYTE* buffer, DWORD size) {
  const FileHandle file = OpenShared(path);
  if (!file) return false;
  const std::uint64_t length = SizeOf(file.get());
  if (length == 0) return false;
  if (length > size) {
    LONG high = static_cast<LONG>((length - size) >> 32);
    SetFilePointer(file.get(), static_cast<LONG>((length - size) & 0xFFFFFFFFu), &high, FILE_BEGIN);
  }
  return ReadExactly(file.get(), buffer, std::min<std::uint64_t>(length, size));
}

bool ResolveHostAddress(const char* host, std::string& address) {
  const hostent* entry = host ? gethostbyname(host) : nullptr;
  if (entry == nullptr) return false;
  if (entry->h_addrtype == AF_INET)
    for (char** a = entry->h_addr_list; *a != nullptr; ++a)
      address = inet_ntoa(*reinterpret_cast<const in_addr*>(*a));
  return true;
}

std::wstring CCrashHandler::MakeDumpFileName() {
  std::wstring name = L"cvtb_CrashDump_";
  DWORD major = 0, minor = 0, build = 0, revision = 0;
  // The reporter carries the program's version.
  if (GetModuleVersion(nullptr, &major, &minor, &build, &revision))
    name += L"V" + std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." +
            std::to_wstring(build) + L"." + std::to_wstring(revision);
  name += L"_" + GetCurTime(L"%Y%m%d_%H%M%S");
  char tick[16];
  std::snprintf(tick, sizeof(tick), "_%010u", GetTickCount());
  name += win32::FromUtf8(tick);
  DWORD osMajor = 0, osMinor = 0;
  GetOsVersionInfo(&osMajor, &osMinor);
  name += L"_Os" + std::to_wstring(osMajor) + L"." + std::to_wstring(osMinor);
  name += L"_" + win32::FromUtf8(SystemInfo::GetMac(0));
  return name;
}

bool PackAndUploadDump(const std::wstring& dumpPath, const std::wstring& logPath) {
  std::string dump;
  if (!ReadWholeFile(dumpPath, dump)) return false;
  const std::wstring name = CCrashHandler::MakeDumpFileName();
  const std::wstring archive = GetTempDir() + name + L".zip";
  const bool packed = WriteArchive(archive, dumpPath, dump, logPath);
  dump.clear();
  dump.shrink_to_fit();
  if (!packed) {
    Log(LOG_ERROR, L"pack crash dump fail: %s", archive.c_str());
    RemoveFile(archive);
    return false;
  }

  const CrashDumpServer server = ReadCrashDumpServer();
  std::string address = kFallbackAddress;
  ResolveHostAddress(server.host.c_str(), address);
  CFtpClient ftp;
  bool uploaded =
      ftp.Login(address.c_str(), server.port, server.user.c_str(), server.password.c_str());
  if (uploaded)
    uploaded = ftp.Upload(WideToAnsi((name + L".zip").c_str()).c_str(),
                          WideToAnsi(archive.c_str()).c_str());
  const std::string reply = ftp.LastReply().empty() ? "no answer" : ftp.LastReply();
  ftp.Quit();
  // The archive stays for a later look when the server did not take it whole.
  if (!uploaded) {
    Log(LOG_ERROR, "upload crash dump to %s:%d fail: %s", address.c_str(), server.port,
        reply.c_str());
    return false;
  }
  RemoveFile(archive);
  return true;
}

bool CCrashHandler::WriteDumpAndReport(const CrashReportRequest& request) {
  const ULONGLONG reported = GetTickCount64();
  if (!request.closing) ReportBehavior(kBehaviorCrash);
  const bool uploaded = WriteAndUploadDump(request);
  // The dump is taken at once, while the failing process waits; the report's time to travel
  // overlaps the packing and the upload.
  const ULONGLONG spent = GetTickCount64() - reported;
  if (!request.closing && spent < kReportTravelMs)
    Sleep(static_cast<DWORD>(kReportTravelMs - spent));
  CURLRequest::EndAll(kReportEndMs);
  return uploaded;
}

bool CCrashHandler::WriteAndUploadDump(const CrashReportRequest& request) {
  HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
  if (dbghelp == nullptr) return false;
  CreateAllDirectory(request.dumpFolder);
  const std::wstring dumpPath = request.dumpFolder + L"/" + MakeDumpFileName() + L".dmp";
  HANDLE file = CreateFileW(dumpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  auto write = reinterpret_cast<MINIDUMPWRITEDUMP>(GetProcAddress(dbghelp, "MiniDumpWriteDump"));
  MINIDUMP_EXCEPTION_INFORMATION exception{request.threadId, request.exceptionPointers, TRUE};
  const bool written = write != nullptr && write(nullptr, request.processId, file, MiniDumpNormal,
                                                 &exception, nullptr, nullptr);
  CloseHandle(file);
  if (!written) {
    Log(LOG_ERROR, L"write crash dump fail: %s", dumpPath.c_str());
    return false;
  }
  return PackAndUploadDump(dumpPath, GetAppDataFolder() + L"/log.txt");
}
