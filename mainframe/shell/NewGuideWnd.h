#pragma once
// The new-user guide. Until the guide lands it never shows.
class NewGuideWnd {
 public:
  virtual ~NewGuideWnd() = default;
  void ShowGuide() {}
};
