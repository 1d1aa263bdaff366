// What a program sets in its environment before anything reads it.
#include "win32/ProgramEnvironment.h"

#include <cstdlib>
#include <string>

#include "SessionBus.h"

namespace win32 {

void SetProgramEnvironment() {
  // Asked for a session bus when none is named, GLib and libdbus start one of their own (through
  // dbus-launch, for the X display), and the accessibility bus comes with it: both outlive the
  // program. The toolkit, the web engine and their helper processes ask. So they are told the
  // bus that runs, or that there is none.
  if (const char* named = getenv("DBUS_SESSION_BUS_ADDRESS"); named == nullptr || *named == '\0') {
    std::string address = detail::RuntimeFolderBusAddress();
    if (address.empty()) address = detail::DisplayBusAddress();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.empty() ? "disabled:" : address.c_str(), 1);
  }
  // Nothing draws through GTK with GL here (the GL layer draws on a window's X11 surface
  // itself). Yet GTK, opening a display whose root window does not hold the visuals an earlier
  // GTK program chose (a new display, or one that reset when its last client left), loads a GL
  // driver to choose them: Mesa and LLVM, which stay mapped for good. GTK reads this once, as it
  // starts.
  setenv("GDK_GL", "disable", 0);
}

}  // namespace win32
