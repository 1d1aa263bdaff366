#pragma once
// A session bus recorded on the X display (DISPLAY) as dbus-launch records the bus it starts for
// a display: a window of its own owns the selection _DBUS_SESSION_BUS_SELECTION_<user>_<machine
// id> and carries the bus's address and process in its properties. The record lasts as long as
// this object, whose connection holds the window. The including test links x11.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

// The machine's id as libdbus reads it; empty when there is none.
inline std::string DbusMachineId() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (in >> id && id.size() == 32) return id;
  }
  return "";
}

inline std::string OwnUserName() {
  const passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_name : "";
}

// The name of the selection whose owner records the bus of `user` on this machine.
inline std::string BusSelectionName(const std::string& user = OwnUserName()) {
  return "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + DbusMachineId();
}

// Leaves the display with no bus recorded for this user (a window manager started without a bus
// may have had one started for it): that bus runs on, unrecorded. False without a display.
inline bool ForgetBusOnDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSetSelectionOwner(display, XInternAtom(display, BusSelectionName().c_str(), False), None,
                     CurrentTime);
  XCloseDisplay(display);
  return true;
}

class BusOnDisplay {
 public:
  BusOnDisplay(const std::string& address, long pid, const std::string& user = OwnUserName()) {
    const std::string machine = DbusMachineId();
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr || machine.empty() || user.empty()) return;
    const ::Window window = XCreateWindow(display_, DefaultRootWindow(display_), -20, -20, 10, 10,
                                          0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    XChangeProperty(display_, window, XInternAtom(display_, "_DBUS_SESSION_BUS_ADDRESS", False),
                    XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(address.data()),
                    static_cast<int>(address.size()));
    XChangeProperty(display_, window, XInternAtom(display_, "_DBUS_SESSION_BUS_PID", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                    1);
    const Atom selection = XInternAtom(display_, BusSelectionName(user).c_str(), False);
    XSetSelectionOwner(display_, selection, window, CurrentTime);
    recorded_ = XGetSelectionOwner(display_, selection) == window;
  }
  ~BusOnDisplay() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  BusOnDisplay(const BusOnDisplay&) = delete;
  BusOnDisplay& operator=(const BusOnDisplay&) = delete;

  bool Ok() const { return recorded_; }

 private:
  Display* display_ = nullptr;
  bool recorded_ = false;
};

}  // namespace testsupport
