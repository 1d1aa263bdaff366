#pragma once
// Where the user's session bus is found without starting one. Nothing here is called from
// outside the layer.
#include <string>

namespace win32::detail {

// "bus" in the runtime folder, as an address; empty when there is no such socket.
std::string RuntimeFolderBusAddress();

}  // namespace win32::detail
