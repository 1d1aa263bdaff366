/*
 * Checks the application object and CWnd. One static ParsingApp is the program's application: each
 * case runs AfxWinMain with a fresh argument list, and InitInstance records what ParseCommandLine
 * and m_lpCmdLine produced before it answers FALSE. A Probe window logs every message that reaches
 * WindowProc. It is used to check creation, delivery, style changes and destruction.
 */
#include <gtest/gtest.h>

#include "mfc/App.h"
#include "mfc/Wnd.h"

namespace {

// Answering FALSE makes AfxWinMain end with ExitInstance's 5, which the tests use to confirm that
// path.
class ParsingApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    ParseCommandLine(info);
    raw = m_lpCmdLine;
    return FALSE;
  }
  int ExitInstance() override { return 5; }
  CCommandLineInfo info;
  std::wstring raw;
};

// The single application object that AfxGetApp is expected to return.
ParsingApp theApp;

struct ParseCase {
  std::vector<std::string> args;
  int command;
  const wchar_t* file;
};

TEST(CWinAppTest, CommandLineFollowsTheFrameworkRules) {
  // A leading "/" marks a flag unless it starts an absolute path, and only the first plain
  // argument becomes the file.
  const ParseCase cases[] = {
      {{}, CCommandLineInfo::FileNew, L""},
      {{"x.cvz"}, CCommandLineInfo::FileOpen, L"x.cvz"},
      {{"/startup"}, CCommandLineInfo::FileNew, L""},  // a flag, not a file
      {{"startup"}, CCommandLineInfo::FileOpen, L"startup"},
      {{"-dde", "a.cvz"}, CCommandLineInfo::FileDDE, L"a.cvz"},
      {{"/p", "doc.txt"}, CCommandLineInfo::FilePrint, L"doc.txt"},
      {{"first.cvz", "second.cvz"}, CCommandLineInfo::FileOpen, L"first.cvz"},
      {{"/home/u/CvtbVideoCodec.cvz"}, CCommandLineInfo::FileOpen, L"/home/u/CvtbVideoCodec.cvz"},
  };
  for (const auto& c : cases) {
    // Clears the result of the previous case so nothing carries over.
    theApp.info = CCommandLineInfo();
    std::vector<std::string> argv{"CorvaneTembra"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<char*> ptrs;
    for (auto& a : argv) ptrs.push_back(a.data());
    EXPECT_EQ(AfxWinMain(static_cast<int>(ptrs.size()), ptrs.data()), 5)
        << "InitInstance FALSE ends with ExitInstance";
    EXPECT_EQ(theApp.info.m_nShellCommand, c.command) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(theApp.info.m_strFileName, c.file);
  }
}

TEST(CWinAppTest, RawCommandLineKeepsTheArgumentsTogether) {
  theApp.info = CCommandLineInfo();
  std::vector<std::string> argv{"CorvaneTembra", "my song.cvz", "xstartupx"};
  std::vector<char*> ptrs;
  for (auto& a : argv) ptrs.push_back(a.data());
  AfxWinMain(3, ptrs.data());
  // The argument holding a blank comes back quoted, while the rest stay joined by single blanks.
  EXPECT_EQ(theApp.raw, L"\"my song.cvz\" xstartupx");
  EXPECT_EQ(theApp.info.m_strFileName, L"my song.cvz");
  EXPECT_EQ(AfxGetApp(), &theApp);
}

// Records each message and whether a handle already existed when OnCreate ran.
class Probe : public CWnd {
 public:
  std::vector<UINT> seen;
  bool created = false, ncDestroyed = false;

 protected:
  int OnCreate(LPCREATESTRUCTW cs) override {
    created = m_hWnd != nullptr;
    return CWnd::OnCreate(cs);
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    seen.push_back(msg);
    return CWnd::WindowProc(msg, wp, lp);
  }
  void PostNcDestroy() override { ncDestroyed = true; }
};

TEST(CWndTest, ObjectReceivesItsWindowsMessagesAndChangesItsStyle) {
  // With DISPLAY unset, the window checks below run without a display.
  unsetenv("DISPLAY");
  Probe w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"probe", WS_POPUP, 0, 0, 50, 50,
                         nullptr, nullptr));
  EXPECT_TRUE(w.created);
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  w.SendMessage(WM_APP + 7);
  EXPECT_NE(std::find(w.seen.begin(), w.seen.end(), WM_APP + 7), w.seen.end());
  EXPECT_TRUE(w.ModifyStyleEx(0, WS_EX_LAYERED));
  EXPECT_TRUE(w.GetExStyle() & WS_EX_LAYERED);
  EXPECT_FALSE(w.ModifyStyleEx(0, WS_EX_LAYERED));  // nothing changed
  HWND h = w.m_hWnd;
  w.DestroyWindow();
  EXPECT_TRUE(w.ncDestroyed);
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
