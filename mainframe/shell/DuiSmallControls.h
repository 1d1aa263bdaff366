#pragma once
// Two small controls of the program: the song list's background button, which reports a
// right click, and a control that shows a list of pictures in turn.
#include <string>
#include <vector>

#include "duilib/UIlib.h"

namespace DuiLib {

class CButtonSonglistBk : public CButtonUI {
 public:
  ~CButtonSonglistBk() override = default;
  void DoEvent(TEventUI& event) override;
};

class CControlGifUI : public CControlUI {
 public:
  static constexpr UINT kFrameTimerId = 1003;

  ~CControlGifUI() override;
  // Shows the first picture at once and the next one every interval while visible. An empty
  // list clears the picture and runs no timer.
  void SetFrameImages(const std::vector<std::wstring>& frames, UINT intervalMs);
  void SetVisible(bool visible = true) override;
  void DoEvent(TEventUI& event) override;

 private:
  void ShowNextFrame();
  void StartTimer();

  std::vector<std::wstring> m_frames;
  size_t m_nextFrame = 0;
  UINT m_intervalMs = 0;
};

}  // namespace DuiLib
