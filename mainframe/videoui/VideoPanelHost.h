#pragma once
// What the video panel's windows ask of the manager that owns the panel: the main window's
// compositor and the switch between the two two-video layouts.
class VideoSource;

class IVideoPanelHost {
 public:
  // Null while the main window has none.
  virtual VideoSource* GetVideoSource() = 0;
  // From left-right to big-small and back, with the compositor and the display mode.
  virtual void ToggleTwoVideoMode() = 0;

 protected:
  ~IVideoPanelHost() = default;
};
