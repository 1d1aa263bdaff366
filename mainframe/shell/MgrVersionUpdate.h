#pragma once
// The version check with its update windows. Until the version check lands it does nothing.
class CMgrVersionUpdate {
 public:
  void Init() {}
};
