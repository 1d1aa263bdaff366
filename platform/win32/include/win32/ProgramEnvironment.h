#pragma once
// The environment a program that shows toolkit windows or web pages gives itself and every
// process it starts, set by the program as the first thing in main, before any thread starts
// and reads the environment. Loading the layer changes no host's environment.
//   DBUS_SESSION_BUS_ADDRESS, when unset or empty: the bus the user's session runs, found as
//     libdbus and GLib find it but never started ($XDG_RUNTIME_DIR/bus, else the bus dbus-launch
//     recorded on the X display), else "disabled:".
//   GDK_GL, when unset: "disable".
namespace win32 {

void SetProgramEnvironment();

}  // namespace win32
