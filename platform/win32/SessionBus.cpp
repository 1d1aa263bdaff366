// Where the user's session bus is found: the runtime folder's socket, or the X display where
// dbus-launch recorded a bus it started for the display. Only read: nothing is started.
#include "SessionBus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace win32::detail {
namespace {

// The machine's id, from where libdbus reads it; empty when neither file holds one.
std::string MachineId() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in >> id && id.size() == 32 &&
        id.find_first_not_of("0123456789abcdef") == std::string::npos)
      return id;
  }
  return "";
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The address text of the selection's owner window; empty when it has none.
std::string OwnersAddress(Display* display, Atom selection, Atom property) {
  const ::Window owner = XGetSelectionOwner(display, selection);
  if (owner == None) return "";
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string address;
  if (XGetWindowProperty(display, owner, property, 0, 1024, False, XA_STRING, &type, &format,
                         &items, &after, &data) == Success &&
      type == XA_STRING && format == 8 && after == 0 && data != nullptr)
    address.assign(reinterpret_cast<const char*>(data), items);
  if (data != nullptr) XFree(data);
  return address;
}

}  // namespace

std::string RuntimeFolderBusAddress() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return "";
  const std::string socket = std::string(runtime) + "/bus";
  if (!g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return "";
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// dbus-launch keeps the bus it started for a display on a window of its own that owns the
// selection _DBUS_SESSION_BUS_SELECTION_<user>_<machine id>, the address in its property
// _DBUS_SESSION_BUS_ADDRESS.
std::string DisplayBusAddress() {
  const std::string machine = MachineId();
  const passwd* user = getpwuid(getuid());
  if (machine.empty() || user == nullptr) return "";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  // The owner may go between the two requests; its window's error must not end the program.
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const std::string selectionName =
      std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine;
  // Atoms nobody made mean nothing was recorded; asking makes none.
  const Atom selection = XInternAtom(display, selectionName.c_str(), True);
  const Atom property = XInternAtom(display, "_DBUS_SESSION_BUS_ADDRESS", True);
  const std::string address =
      selection != None && property != None ? OwnersAddress(display, selection, property) : "";
  XSync(display, False);
  XSetErrorHandler(previous);
  // A display that resets as its last client leaves drops a client that connects meanwhile: the
  // toolkit's, which comes next. So the connection stays open while the program runs.
  static auto* const kept = new std::vector<Display*>;
  kept->push_back(display);
  return address;
}

}  // namespace win32::detail
