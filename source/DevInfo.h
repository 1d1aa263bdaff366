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
  };
  std::wstring friendlyName;
  std::wstring devicePath;
  std::vector<Param> params;
};
