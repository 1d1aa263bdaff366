// Answers whether the beauty filter can draw on a window, by its exit code (0: it can, 1: it
// cannot). It runs the filter's own probe in this short-lived process, so the GL driver it
// loads never stays mapped in the program that asks.
//   PrismadeGlCheck <X11 window id>   the window's surface (0: a window without one)
//   PrismadeGlCheck                   no window at all
// The two calls of the windows layer the probe makes are answered here: the windows layer
// (and the toolkit it loads) would double the time the check takes to start.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Context.h"
#include "win32/Debug.h"
#include "win32/Window.h"

namespace {

unsigned long g_window = 0;

}  // namespace

namespace win32 {

unsigned long GetX11Window(HWND) { return g_window; }

}  // namespace win32

void OutputDebugStringA(LPCSTR text) {
  if (text != nullptr && std::getenv("CVTB_DEBUG_OUTPUT") != nullptr) std::fputs(text, stderr);
}

int main(int argc, char** argv) {
  if (argc < 2) return e::GPUImageContext::Probe(nullptr) ? 0 : 1;
  char* end = nullptr;
  errno = 0;
  const unsigned long window = std::strtoul(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0') return 1;
  g_window = window;
  // Any handle that is not null: its surface is the one given.
  return e::GPUImageContext::Probe(reinterpret_cast<HWND>(1)) ? 0 : 1;
}
