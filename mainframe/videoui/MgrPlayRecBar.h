#pragma once
// The play bar under the video while a media file is the video source: play and pause, the
// position followed every 100 ms, seeking, and the media's volume through a fixed curve.
#include <cstdint>
#include <memory>

#include "MgrPageBase.h"

// The bar's controls on the video panel (the video page manager forwards to the panel).
class IPlayRecBarView {
 public:
  virtual void ShowRecordBar(bool show) = 0;
  virtual void SetRecordBarPlaying(bool playing) = 0;
  virtual void SetRecordBarTime(int seconds) = 0;
  virtual void SetRecordBarRange(int minimum, int maximum) = 0;
  virtual void SetRecordBarMute(bool muted) = 0;
  // Muting shows 0 and remembers the slider; unmuting shows and returns the remembered value.
  virtual int SetRecordBarVolumeMuted(bool muted) = 0;
  virtual void SetRecordBarVolume(int value) = 0;

 protected:
  ~IPlayRecBarView() = default;
};

// The media calls the bar makes on the main window's compositor; every call fails without one.
class IPlayRecMedia {
 public:
  virtual ~IPlayRecMedia() = default;
  virtual bool PauseMedia() = 0;
  virtual bool SetVolume(long hundredthsDb) = 0;
  virtual bool SetPositions(std::int64_t* seconds) = 0;
  virtual bool GetPositions(std::int64_t* ticks) = 0;
  virtual bool GetDuration(std::int64_t* ticks) = 0;
};

inline constexpr UINT_PTR kTimerPlayRecBar = 1001;

class CMgrPlayRecBar : public CMgrPageBase {
 public:
  enum State { kIdle = 0, kPlaying = 1, kPaused = 2 };

  CMgrPlayRecBar(HWND* ownerWindow, VideoSource** videoSource, IPlayRecBarView* view);
  ~CMgrPlayRecBar() override;

  void OnMediaStarted();
  void Stop();
  void OnPlayButton();
  void ToggleMute();
  void SeekSeconds(int seconds);
  void SetVolumeLevel(int level);
  int GetVolumeLevel() const { return m_nVolumeLevel; }
  bool IsMuted() const { return m_bMuted; }
  int GetState() const { return m_nState; }
  // One position tick (timer 1001).
  void OnTimer();

  // The source volume, in hundredths of a decibel, for a level 0 to 100.
  static long VolumeForLevel(int level);
  // Replaces the compositor's media calls (tests); null restores them.
  void SetMediaForTest(IPlayRecMedia* media) { m_pTestMedia = media; }
  // The position timer's procedure: ticks the bar that started it.
  static void TimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

 private:
  IPlayRecMedia* Media();
  void StopTimer();
  void ShowPlayLook();

  int m_nState = kIdle;
  IPlayRecBarView* m_pView;
  bool m_bMuted = false;
  int m_nVolumeLevel = 100;
  UINT_PTR m_uTimer = 0;
  std::unique_ptr<IPlayRecMedia> m_pSourceMedia;
  IPlayRecMedia* m_pTestMedia = nullptr;
};
