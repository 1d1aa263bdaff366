#pragma once
// Where the user's session bus is found without starting one. Nothing here is called from
// outside the layer.
#include <string>

namespace win32::detail {

// "bus" in the runtime folder, as an address; empty when there is no such socket.
std::string RuntimeFolderBusAddress();
// The bus recorded on the X display (DISPLAY) for this user and machine, as dbus-launch records
// an autolaunched one; empty when none is recorded or there is no display. Swaps Xlib's error
// handler meanwhile: only while no other thread talks to an X display. Its connection to the
// display stays open.
std::string DisplayBusAddress();

}  // namespace win32::detail
