// Where the user's session bus is found: the runtime folder's socket. Only read: nothing is
// started.
#include "SessionBus.h"

#include <gio/gio.h>

#include <cstdlib>

namespace win32::detail {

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

}  // namespace win32::detail
