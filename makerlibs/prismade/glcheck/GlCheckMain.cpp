// Answers whether the beauty filter can draw on a window, by its exit code (0: it can, 1: it
// cannot). It runs the filter's own probe in this short-lived process, so the GL driver it
// loads never stays mapped in the program that asks.
//   PrismadeGlCheck <X11 window id>   the window's surface (0: a window without one)
//   PrismadeGlCheck                   no window at all
#include <cerrno>
#include <cstdlib>

#include "Context.h"
#include "glctx/Wgl.h"

namespace {

unsigned long g_window = 0;

unsigned long Lookup(HWND) { return g_window; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return e::GPUImageContext::Probe(nullptr) ? 0 : 1;
  char* end = nullptr;
  errno = 0;
  const unsigned long window = std::strtoul(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0') return 1;
  g_window = window;
  glctx::SetNativeWindowLookup(&Lookup);
  // Any handle that is not null: the lookup above gives its surface.
  return e::GPUImageContext::Probe(reinterpret_cast<HWND>(1)) ? 0 : 1;
}
