// Key and button state without the focus. With a display the X server's key map and pointer
// buttons say what is down, over the screen grab's own connection (any thread may ask); keys
// the tests hold are added on top, and are all there is headless.
#include <mutex>
#include <set>
#include <vector>

#include "GdiInternal.h"
#include "WindowInternal.h"
#include "win32/Input.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace win32::detail {
namespace {

struct KeyName {
  unsigned keysym;
  UINT vk;
};

// Keys without a range rule; a key with two keysyms (left and right) is listed twice.
constexpr KeyName kKeys[] = {
    {XK_BackSpace, VK_BACK},    {XK_Tab, VK_TAB},
    {XK_Return, VK_RETURN},     {XK_KP_Enter, VK_RETURN},
    {XK_Shift_L, VK_SHIFT},     {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},        {XK_Alt_R, VK_MENU},
    {XK_Pause, VK_PAUSE},       {XK_Caps_Lock, VK_CAPITAL},
    {XK_Escape, VK_ESCAPE},     {XK_space, VK_SPACE},
    {XK_Page_Up, VK_PRIOR},     {XK_Page_Down, VK_NEXT},
    {XK_End, VK_END},           {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},         {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},       {XK_Down, VK_DOWN},
    {XK_Insert, VK_INSERT},     {XK_Delete, VK_DELETE},
};

// The sided keys stand for one side of the plain key.
constexpr KeyName kSided[] = {
    {XK_Shift_L, VK_LSHIFT},     {XK_Shift_R, VK_RSHIFT}, {XK_Control_L, VK_LCONTROL},
    {XK_Control_R, VK_RCONTROL}, {XK_Alt_L, VK_LMENU},    {XK_Alt_R, VK_RMENU},
};

std::mutex g_heldLock;
std::set<int> g_held;
// The button whose press this thread is delivering; 0 for none.
thread_local int t_pressed = 0;

bool HeldForTest(int vk) {
  std::lock_guard lock(g_heldLock);
  return g_held.count(vk) != 0;
}

std::vector<unsigned> KeysymsOf(int vk) {
  std::vector<unsigned> out;
  if (vk >= 'A' && vk <= 'Z') out.push_back(XK_a + static_cast<unsigned>(vk - 'A'));
  if (vk >= '0' && vk <= '9') out.push_back(XK_0 + static_cast<unsigned>(vk - '0'));
  if (vk >= VK_F1 && vk <= VK_F12) out.push_back(XK_F1 + static_cast<unsigned>(vk - VK_F1));
  for (const KeyName& k : kKeys)
    if (static_cast<int>(k.vk) == vk) out.push_back(k.keysym);
  for (const KeyName& k : kSided)
    if (static_cast<int>(k.vk) == vk) out.push_back(k.keysym);
  return out;
}

bool DisplaySaysDown(int vk) {
  bool down = false;
  win32::gdi::WithGrabDisplay([&](void* handle) {
    auto* d = static_cast<Display*>(handle);
    unsigned buttonMask = 0;
    if (vk == VK_LBUTTON) buttonMask = Button1Mask;
    if (vk == VK_MBUTTON) buttonMask = Button2Mask;
    if (vk == VK_RBUTTON) buttonMask = Button3Mask;
    if (buttonMask != 0) {
      ::Window root, child;
      int rx, ry, wx, wy;
      unsigned mask = 0;
      if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask))
        down = (mask & buttonMask) != 0;
      return true;
    }
    char keys[32];
    XQueryKeymap(d, keys);
    for (unsigned sym : KeysymsOf(vk)) {
      const KeyCode code = XKeysymToKeycode(d, sym);
      if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) down = true;
    }
    return true;
  });
  return down;
}

}  // namespace

PressedButton::PressedButton(int vk) : previous_(t_pressed) { t_pressed = vk; }

PressedButton::~PressedButton() { t_pressed = previous_; }

UINT VirtualKeyFromKeysym(unsigned keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return 'A' + (keysym - XK_a);
  if (keysym >= XK_A && keysym <= XK_Z) return 'A' + (keysym - XK_A);
  if (keysym >= XK_0 && keysym <= XK_9) return '0' + (keysym - XK_0);
  if (keysym >= XK_F1 && keysym <= XK_F12) return VK_F1 + (keysym - XK_F1);
  for (const KeyName& k : kKeys)
    if (k.keysym == keysym) return k.vk;
  return 0;
}

}  // namespace win32::detail

using namespace win32::detail;

SHORT GetAsyncKeyState(int vk) {
  if (vk <= 0 || vk > 0xFE) return 0;
  const bool down = vk == t_pressed || HeldForTest(vk) || DisplaySaysDown(vk);
  return down ? static_cast<SHORT>(0x8000u) : 0;
}

SHORT GetKeyState(int vk) { return GetAsyncKeyState(vk); }

namespace win32 {

void PressKeyForTest(int vk, bool down) {
  std::lock_guard lock(g_heldLock);
  if (down)
    g_held.insert(vk);
  else
    g_held.erase(vk);
}

void ReleaseAllKeysForTest() {
  std::lock_guard lock(g_heldLock);
  g_held.clear();
}

}  // namespace win32
