#pragma once
// The subtitle bad-word filter. Until the subtitles land it only keeps its switch.
class TextFilterMgr {
 public:
  void SetEnabled(bool enabled) { m_bEnabled = enabled; }
  bool IsEnabled() const { return m_bEnabled; }

 private:
  bool m_bEnabled = false;
};
