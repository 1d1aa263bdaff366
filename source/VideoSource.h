#pragma once
// The compositor: up to two display windows composed into one 640 x 480 frame at the live
// room's frame rate by a writer thread, which hands the frame to the live room while a
// broadcast is live, publishes it in the shared frame block and paints the preview.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CamEffectOperation.h"
#include "DevInfo.h"
#include "DisplaySourceOperation.h"
#include "LyricOverlay.h"
#include "VideoType.h"
#include "win32/Time.h"
#include "win32/Types.h"

class IPrismade;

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
  // Appends every usable camera; the last COM result (negative when enumeration failed).
  long GetAllDevInfo(std::vector<DevInfo>& out);
  // Saves the last frame as a JPEG named by the local time in `folder` (a folder path without
  // final separator, `capacity` characters of room) and puts the full path there; no file when
  // the name does not fit. With `raw`, the frame is copied there top row first (921600 bytes).
  void TakePhoto(HWND window, unsigned char** raw, wchar_t* folder, size_t capacity);
  // The karaoke lyric overlay, blended into every composed frame while shown.
  void InitLyric();
  void SetLyricTextType(wchar_t* face);
  void SetLyricTextColor(unsigned long unplayed, unsigned long played);
  void SetLyricPosY(int y);
  // A lyric that does not load clears and hides the overlay.
  void ShowLyric(wchar_t* zorPath, std::vector<AccompanyTime>& gaps, int& offset);
  void LyricChange(unsigned long ms);
  void HideLyric(bool hide);
  bool IsLyricShown() const;
  std::vector<unsigned char> LyricOverlayCopy();

  // Paints the preview into another window from the next frame on; the previous window is let
  // go and repainted by its owner. A null window ends the preview painting.
  void Render(HWND window);
  // The preview's recording mark.
  void SetDrawRecordMark(bool on, bool video);

  // Subtitle, drawn by the effect library into every composed frame while started.
  bool CreateSubTitle();
  void StartSubTitle();
  void StopSubTitle();
  void SetTitleText(wchar_t* text);
  void SetTitleTextPos(int pos);
  void SetTitleStyle(int style);
  void SetTitleState(int state);
  void AddSubTitleEffect(unsigned char* frame, int w, int h);
  void ThreadBegin() {}
  void ThreadEnd();

 private:
  struct Writer;  // everything the writer thread reaches
  static DWORD ShareWriterThread(LPVOID writer);
  void HandleSourceData(unsigned char* buf, int& len, std::int64_t& start, std::int64_t& stop);
  DisplaySource* WindowFor(videotype type);
  DisplaySource* MainWindow();
  // Guards the inset size and the camera list being filled.
  std::mutex& FrameLock();
  void WithTitle(const std::function<void(IPrismade*)>& call);
  void BmpAddLyric(unsigned char* frame, unsigned char* overlay, int frameWidth, int frameHeight,
                   int overlayWidth, int overlayHeight, int bitsPerPixel, int x, int y);
  void SetWriterLyric(std::shared_ptr<LyricOverlay> lyric);
  std::shared_ptr<LyricOverlay> m_lyric;  // shared with the writer, which may outlive us
  // The last composed frame; false before the first.
  bool CopyLastFrame(unsigned char* out);

  Writer* m_pWriter;
  HANDLE m_hWriteData = nullptr;
  DWORD m_writerId = 0;
  HWND m_hPreview;
};

namespace cvsource {

// Virtual cameras of live-streaming programs, which the camera list leaves out.
bool IsExcludedCamera(const std::wstring& friendlyName);

// Replaces the local time photos are named by (tests fix it); empty restores the clock.
void SetPhotoClock(std::function<SYSTEMTIME()> clock);

// The pause after a pass of `elapsedUs` microseconds at `fps` frames a second (at least 1), in
// whole milliseconds rounded to nearest; -1 when the pass used up its period.
int WriterSleepMs(std::int64_t elapsedUs, int fps);

// The layout of the composed frame, shared by every compositor of the process.
enum DisplayLayout { kLayoutSingle = 0, kLayoutLeftRight = 1, kLayoutBigSmall = 2 };
int CurrentDisplayMode();

}  // namespace cvsource
