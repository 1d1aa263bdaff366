#include "MainframeApp.h"

#include <ctime>
#include <memory>
#include <vector>

#include "CodecSignature.h"
#include "CrashHandler.h"
#include "InstanceRecord.h"
#include "LastExitTime.h"
#include "ProgramNames.h"
#include "ShellFunctions.h"
#include "SkinZipManager.h"
#include "UsageReport.h"
#include "com/Ole.h"
#include "duilib/UIManager.h"
#include "lazymedia/LoadGate.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Debug.h"
#include "win32/Error.h"
#include "win32/GdiPlus.h"
#include "win32/Module.h"
#include "win32/NamedObjects.h"
#include "win32/Process.h"
#include "win32/Sync.h"
#include "win32/Window.h"

FlashIntfServerManager* g_fis = nullptr;

namespace {

MainFrameFactory g_mainFrameFactory = nullptr;

constexpr const wchar_t* kInstanceMutex = L"__cvtb_instance_mutex_@velnor";
constexpr const wchar_t* kMainClass = L"UIMainFrame";
constexpr const wchar_t* kMainTitle = L"Velnor Corvane Tembra";
constexpr DWORD kTerminateWaitMs = 10000;
// How long a running instance's window may take to answer before it counts as hung: a busy
// instance (starting, loading a list) answers well within it, and only a hung one costs a
// second start this wait.
constexpr UINT kAnswerWaitMs = 10000;
// Bounds only a window whose creation never returns: it shows within a second on a busy machine.
constexpr unsigned kNetworkLoadsHeldMs = 5000;

bool EndsWith(const std::wstring& s, const std::wstring& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The process recorded as holding the mutex, when it is still that program: the recorded id
// must be in the process list under the main program's name and run the recorded executable.
HANDLE OpenRecordedInstance(HANDLE snapshot) {
  InstanceRecord record;
  if (!ReadInstanceRecord(record) || record.processId == GetCurrentProcessId()) return nullptr;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != record.processId ||
        std::wstring(entry.szExeFile) != program_names::kMainProcess)
      continue;
    Log(LOG_INFO, "get last CorvaneTembra.exe process id:%u", entry.th32ProcessID);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (process == nullptr) return nullptr;
    std::vector<wchar_t> image(4096);
    DWORD size = static_cast<DWORD>(image.size());
    if (!QueryFullProcessImageNameW(process, 0, image.data(), &size) ||
        record.executable != image.data()) {
      CloseHandle(process);
      return nullptr;
    }
    return process;
  }
  return nullptr;
}

// Whether the window's thread still serves messages (a window of another process).
bool Answers(HWND window) {
  DWORD_PTR ignored = 0;
  return window != nullptr &&
         SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerWaitMs, &ignored) != 0;
}

}  // namespace

void SetMainFrameFactory(MainFrameFactory factory) { g_mainFrameFactory = factory; }

void OpenAppLog() {
  const std::wstring data = GetAppDataFolder();
  MakeAppDataFolder();
  std::vector<wchar_t> self(2000);
  GetModuleFileNameW(nullptr, self.data(), 1999);
  std::wstring lower = self.data();
  for (auto& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  const bool detail = lower.find(L"debug") != std::wstring::npos;
  if (!OpenLog((data + L"/log.txt").c_str(), "cvtb", detail))
    OutputDebugStringA("cvtb open log fail\n");
  // The one detail line of start-up: without it the detail flag would show nowhere.
  Log(LOG_TRACE, L"program:%s", self.data());
}

CMainframeApp::CMainframeApp() {
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CMainframeApp::~CMainframeApp() = default;

void CMainframeApp::InstallCodecPackage(const std::wstring& package) {
  // Its libraries are loaded later: only a package the maker signed is installed, whatever road
  // it came by.
  if (!VerifyCodecPackage(package)) {
    Log(LOG_ERROR, L"codec package not installed, no valid signature:%s", package.c_str());
    MessageBoxW(nullptr, L"安装失败，cvz文件没有有效的签名！", L"提示", MB_OK | MB_ICONERROR);
    return;
  }
  const int result = GetSkinZipManager()->ExtractAll(package, GetSpecialDir(26) + L"/CVtembra");
  const bool named = package.find(L"CvtbVideoCodec") != std::wstring::npos;
  switch (result) {
    case 0:
      if (named) MessageBoxW(nullptr, L"您已成功安装Corvane Tembra视频解码器！", L"提示", MB_OK);
      break;
    case 2:
    case 3:
      // Every failure says so, whatever the package is called: silence would read as success.
      MessageBoxW(nullptr, L"安装失败，视频解码器被占用！", L"提示", MB_OK | MB_ICONERROR);
      break;
    case 1:
    case 4:
      MessageBoxW(nullptr, L"安装失败，错误的cvz文件！", L"提示", MB_OK | MB_ICONERROR);
      break;
    default:
      break;
  }
}

bool CMainframeApp::HandOverToRunningInstance(HANDLE* takenOver) {
  const std::wstring stored = ReadLastExitTimeText();
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  bool ended = false;
  // An instance that wrote its exit time more than 10 s ago but still holds the mutex hangs,
  // unless its window answers: then the time is an old one it could not clear (a full or
  // read-only disk), and ending it would end a running evening.
  bool hanging = ExitedLongAgo(stored, now);
  if (hanging && Answers(FindWindowW(kMainClass, kMainTitle))) {
    Log(LOG_INFO, L"running instance answers, not ended; LastExitTime:%s", stored.c_str());
    hanging = false;
  }
  if (hanging) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
      if (HANDLE process = OpenRecordedInstance(snapshot)) {
        if (TerminateProcess(process, 0))
          ended = WaitForSingleObject(process, kTerminateWaitMs) == WAIT_OBJECT_0;
        Log(LOG_INFO, "Terminate CorvaneTembra.exe");
        CloseHandle(process);
      }
      CloseHandle(snapshot);
    }
  }
  if (ended) {
    *takenOver = CreateMutexW(nullptr, TRUE, kInstanceMutex);
    return false;
  }
  HWND running = FindWindowW(kMainClass, kMainTitle);
  PostMessageW(running, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(running);
  return true;
}

BOOL CMainframeApp::InitInstance() {
  OpenAppLog();
  Log(LOG_INFO, "InitInstance");

  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);

  const std::wstring file = cmdInfo.m_strFileName.GetString();
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen && EndsWith(file, L".cvz")) {
    InstallCodecPackage(file);
    CloseLog();
    return FALSE;
  }

  if (std::wstring(m_lpCmdLine).find(L"startup") == std::wstring::npos) {
    const std::wstring exeDir = GetExeDir();
    const auto started = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", program_names::kUpdater, nullptr, exeDir.c_str(), SW_SHOW));
    if (started > 32) {
      CloseLog();
      return FALSE;
    }
  }

  MakeAppDataFolder();
  CreateAllDirectory(GetDocumentsFolder());

  CCrashHandler crashHandler(GetAppDataFolder() + L"/CrashDump");
  crashHandler.InstallHandlers();

  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutex);
  HANDLE takenOver = nullptr;
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS &&
      HandOverToRunningInstance(&takenOver)) {
    CloseLog();
    return FALSE;
  }
  WriteInstanceRecord();
  const std::wstring lastExitTime = ReadLastExitTimeText();
  // Left behind, the old time makes this instance look as if it had exited and hung: only its
  // answering window keeps a second start from ending it.
  if (!ClearLastExitTime())
    Log(LOG_ERROR, L"clear LastExitTime fail, error:%u, LastExitTime:%s", GetLastError(),
        lastExitTime.c_str());

  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  Gdiplus::GdiplusStartupInput gdiplus;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplus, nullptr);
  AfxEnableControlContainer();
  OleInitialize(nullptr);
  // Every layout and picture of the toolkit comes from the program folder's skin archive.
  DuiLib::CPaintManagerUI::SetInstance(m_hInstance);
  const std::wstring skinZip =
      std::wstring(DuiLib::CPaintManagerUI::GetInstancePath()) + L"skin/skin.zip";
  DuiLib::CPaintManagerUI::SetResourceZip(skinZip.c_str(), true);

  // The report's thread would load the network's libraries while this thread starts the
  // window and loads GTK's modules, each waiting for the other's loads; it loads them once the
  // window shows.
  lazymedia::HoldNetworkLoads(kNetworkLoadsHeldMs);
  ReportStartup();

  g_fis = new FlashIntfServerManager();
  g_fis->Run();

  const bool created = CreateMainWindow();
  lazymedia::ReleaseNetworkLoads();
  if (!created) {
    // Without a window nothing would ever post WM_QUIT: the loop would hold the instance for
    // good, and every later start would restore nothing and exit.
    Log(LOG_ERROR, "create main window fail");
    AbandonStart(lastExitTime, {mutex, takenOver});
    CloseLog();
    return FALSE;
  }

  // The toolkit's loop is the only loop of this thread: its windows' filters see every message.
  DuiLib::CPaintManagerUI::MessageLoop();

  m_mainWnd.reset();
  Log(LOG_INFO, "exit main thread");
  CloseLog();
  return FALSE;
}

int CMainframeApp::ExitInstance() { return m_startFailed ? 1 : 0; }

bool CMainframeApp::CreateMainWindow() {
  if (g_mainFrameFactory != nullptr) m_mainWnd = g_mainFrameFactory();
  if (!m_mainWnd || m_mainWnd->Create(nullptr, kMainTitle, 0x10400000, 0x100) == nullptr)
    return false;
  m_mainWnd->ShowWindow(true, true);
  return true;
}

void CMainframeApp::AbandonStart(const std::wstring& lastExitTime,
                                 std::initializer_list<HANDLE> mutexes) {
  m_startFailed = true;
  m_mainWnd.reset();
  delete g_fis;
  g_fis = nullptr;
  OleUninitialize();
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
  m_gdiplusToken = 0;
  RestoreLastExitTimeText(lastExitTime);
  for (HANDLE mutex : mutexes) {
    if (mutex == nullptr) continue;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
}
