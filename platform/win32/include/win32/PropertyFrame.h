#pragma once
// The shell's property frame: pages of settings, each a slider with its range, a default button
// and, where the device can choose by itself, an "auto" box. Settings are applied as the user
// moves them; closing keeps what was applied. The frame is modal to its owner, and the thread's
// messages are served while it is open, so the program's windows go on painting.
#include <functional>
#include <string>
#include <vector>

#include "win32/Types.h"

namespace win32 {

struct PropertySetting {
  std::wstring name;
  LONG min = 0;
  LONG max = 0;
  LONG step = 1;
  LONG defaultValue = 0;
  LONG value = 0;
  bool canAuto = false;
  bool automatic = false;
  // Applies a value (or hands the setting to the device with `automatic`); false when refused.
  std::function<bool(LONG value, bool automatic)> apply;
};

struct PropertyPage {
  std::wstring title;
  std::vector<PropertySetting> settings;
};

// Shows the pages until the user closes the frame; pages without settings are left out, and a
// frame with none says that there is nothing to set. Without a display, or off the main thread,
// nothing is shown (nobody could answer) and the result is false.
bool ShowPropertyFrame(HWND owner, const std::wstring& caption, std::vector<PropertyPage> pages);

// A shown frame as tests see and work it: what its widgets show, and their actions.
class PropertyFrameView {
 public:
  struct Row {
    std::wstring page;
    std::wstring name;
    LONG min, max, step, defaultValue, value;
    bool canAuto, automatic;
  };
  virtual ~PropertyFrameView() = default;
  virtual std::wstring Caption() = 0;
  // The text shown instead of pages when there is nothing to set; empty otherwise.
  virtual std::wstring Notice() = 0;
  virtual std::vector<Row> Rows() = 0;
  // Each false when no row has the name.
  virtual bool Move(const std::wstring& name, LONG value) = 0;
  virtual bool PressDefault(const std::wstring& name) = 0;
  virtual bool SetAuto(const std::wstring& name, bool on) = 0;
  virtual void Close() = 0;
};

// Called on the frame's thread once a frame is on the screen, before the frame waits for the
// user; the frame stays open until the watcher or the user closes it. Empty stops watching.
void SetPropertyFrameWatcher(std::function<void(PropertyFrameView&)> watcher);

}  // namespace win32
