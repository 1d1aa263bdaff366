// Second process for the layer's multi-process tests. Commands (one per run):
//   mutex-hold NAME        create NAME owned, print "held <error>", wait for stdin to close
//   mutex-open NAME        print "open" or "closed"
//   event-wait NAME MS     open NAME, print "opened", wait, print the wait result
//   event-set NAME         open NAME and set it; print "set" or "noevent"
//   map-read NAME OFFSET   open NAME read-only, print the byte at OFFSET; try a write view
//   map-write NAME OFFSET VALUE
//   sleep MS               sleep, exit with code 7
//   write-args FILE ...    write each argument and then the working folder, one a line, to FILE
//   window CLASS TITLE     show an off-screen window, print "shown"; exit 7 when asked to
//                          restore (WM_SYSCOMMAND / SC_RESTORE), 4 after 10 s
//   window-modal CLASS TITLE
//                          the same window, then only a loop of the toolkit's own for 10 s (as
//                          a modal dialog runs one), which serves no message; exit 4
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "win32/Error.h"
#include "win32/NamedObjects.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Time.h"
#include "win32/Window.h"

namespace {

std::wstring W(const char* s) { return win32::FromUtf8(s); }

void Say(const std::string& line) { std::cout << line << std::endl; }

LRESULT RestoreEnds(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0u) == SC_RESTORE) {
    PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND ShowPeerWindow(const std::wstring& cls, const std::wstring& title) {
  unsetenv("DISPLAY");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = RestoreEnds;
  wc.lpszClassName = cls.c_str();
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, cls.c_str(), title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
  if (w != nullptr) Say("shown");
  return w;
}

int ShowWindowInAModalLoop(const std::wstring& cls, const std::wstring& title) {
  if (ShowPeerWindow(cls, title) == nullptr) return 3;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      10000,
      [](gpointer quit) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(quit));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 4;
}

int ShowWindowUntilRestored(const std::wstring& cls, const std::wstring& title) {
  HWND w = ShowPeerWindow(cls, title);
  if (w == nullptr) return 3;
  SetTimer(w, 1, 10000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) return 4;
    DispatchMessageW(&msg);
  }
  DestroyWindow(w);
  return static_cast<int>(msg.wParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string cmd = argv[1];
  if (cmd == "mutex-hold" && argc == 3) {
    HANDLE m = CreateMutexW(nullptr, TRUE, W(argv[2]).c_str());
    Say("held " + std::to_string(GetLastError()));
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    (void)m;
    return 0;
  }
  if (cmd == "mutex-open" && argc == 3) {
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, W(argv[2]).c_str());
    Say(m ? "open" : "closed");
    return 0;
  }
  if (cmd == "event-wait" && argc == 4) {
    HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(argv[2]).c_str());
    if (!e) {
      Say("noevent");
      return 0;
    }
    Say("opened");
    Say(std::to_string(WaitForSingleObject(e, static_cast<DWORD>(std::atoi(argv[3])))));
    return 0;
  }
  if (cmd == "event-set" && argc == 3) {
    HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(argv[2]).c_str());
    Say(e && SetEvent(e) ? "set" : "noevent");
    return 0;
  }
  if (cmd == "map-read" && argc == 4) {
    HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, W(argv[2]).c_str());
    if (!m) {
      Say("nomap");
      return 0;
    }
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    Say(std::to_string(p[std::atoi(argv[3])]));
    Say(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0) ? "writable" : "readonly");
    return 0;
  }
  if (cmd == "map-write" && argc == 5) {
    HANDLE m = OpenFileMappingW(FILE_MAP_WRITE, FALSE, W(argv[2]).c_str());
    if (!m) {
      Say("nomap");
      return 0;
    }
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    p[std::atoi(argv[3])] = static_cast<unsigned char>(std::atoi(argv[4]));
    Say("written");
    return 0;
  }
  if (cmd == "sleep" && argc == 3) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 7;
  }
  if (cmd == "write-args" && argc >= 3) {
    std::string text;
    for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "\n";
    char cwd[4096];
    text += std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    const std::string tmp = std::string(argv[2]) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      std::rename(tmp.c_str(), argv[2]);
    }
    return 0;
  }
  if (cmd == "window" && argc == 4) return ShowWindowUntilRestored(W(argv[2]), W(argv[3]));
  if (cmd == "window-modal" && argc == 4) return ShowWindowInAModalLoop(W(argv[2]), W(argv[3]));
  return 2;
}
