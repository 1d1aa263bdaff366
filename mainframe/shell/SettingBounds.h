#pragma once
// Settings files are edited by hand and damaged like any other file. A stored number that sizes,
// selects or allocates something is taken only within what the program can use; anything else
// is its default, so that no stored value keeps the program from starting.

// The value when it lies within low..high (both included), else the default.
constexpr int SettingWithin(int value, int low, int high, int defaultValue) {
  return value >= low && value <= high ? value : defaultValue;
}
