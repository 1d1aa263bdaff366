#pragma once
// A capture device: its name, its moniker's display name and the formats it offers.
#include <string>
#include <vector>

struct DevInfo {
  struct Param {
    std::wstring subtypeName;  // "MJPG", "YUY2", ...
    int width = 0;
    int height = 0;
    bool operator==(const Param&) const = default;
    // "<subtype>,<width>x<height>", as the settings keep a chosen format.
    std::wstring ToText() const {
      return subtypeName + L"," + std::to_wstring(width) + L"x" + std::to_wstring(height);
    }
  };
  std::wstring friendlyName;
  std::wstring devicePath;
  std::vector<Param> params;
};
