#pragma once
// The compositor: up to two display windows composed into one 640 x 480 frame at the live
// room's frame rate by a writer thread, which hands the frame to the live room while a
// broadcast is live, publishes it in the shared frame block and paints the preview.
#include <cstdint>

#include <vector>

#include "CamEffectOperation.h"
#include "DevInfo.h"
#include "DisplaySourceOperation.h"
#include "VideoType.h"
#include "win32/Types.h"

class VideoSource : public CamEffectOperation, public DisplaySourceOperation {
 public:
  explicit VideoSource(HWND preview);
  ~VideoSource() override;
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  // One frame pass; the writer thread runs it once a frame period.
  void WriteData2ShareBuffer();

  void SetSourceType(videotype type);
  void SetSourceTrans(videotype from, videotype to);
  void GetSourceType(videotype& main, videotype& second);
  videotype GetBeReplacedSourceType(videotype type);
  void SwitchSourceWin();
  void SetVideoWinNum(int count);
  // true: left-right, false: big picture with an inset.
  void SwitchDiplayMode(bool leftRight);
  void SetSmallSize(int width, int height);
  void GetSmallSize(int& width, int& height);
  HWND GetHwnd() const { return m_hPreview; }
  // Appends the capture devices; none are listed until camera capture lands.
  long GetAllDevInfo(std::vector<DevInfo>& devices) { return 0; }
  void ThreadBegin() {}
  // The lyric overlay; kept for the overlay once it lands.
  void HideLyric(bool hide) {}
  void SetLyricTextColor(DWORD unplayed, DWORD played) {}
  void SetLyricTextType(const wchar_t* face) {}
  // Saves a photo of the composed frame into the folder and copies the frame (kFrameBytes)
  // into the buffer; false when there was none to take.
  bool TakePhoto(HWND owner, unsigned char* frame, const std::wstring& folder) { return false; }
  void ThreadEnd();

 private:
  struct Writer;  // everything the writer thread reaches
  static DWORD ShareWriterThread(LPVOID writer);
  void HandleSourceData(unsigned char* buf, int& len, std::int64_t& start, std::int64_t& stop);
  DisplaySource* WindowFor(videotype type);
  DisplaySource* MainWindow();

  Writer* m_pWriter;
  HANDLE m_hWriteData = nullptr;
  DWORD m_writerId = 0;
  HWND m_hPreview;
};

namespace cvsource {

// The pause after a pass of `elapsedUs` microseconds at `fps` frames a second (at least 1), in
// whole milliseconds rounded to nearest; -1 when the pass used up its period.
int WriterSleepMs(std::int64_t elapsedUs, int fps);

// The layout of the composed frame, shared by every compositor of the process.
enum DisplayLayout { kLayoutSingle = 0, kLayoutLeftRight = 1, kLayoutBigSmall = 2 };
int CurrentDisplayMode();

}  // namespace cvsource
