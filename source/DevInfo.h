#pragma once
// One video capture device as the compositor lists it: its name, its device path and the
// formats it offers.
#include <string>
#include <vector>

struct DevInfo {
  struct Param {
    std::wstring subtype;  // "MJPG", "YUY2", ...
    int width = 0;
    int height = 0;
    bool operator==(const Param& other) const = default;
  };
  std::wstring name;
  std::wstring path;
  std::vector<Param> params;
};
