/*
 * Runs the play bar for a media source. A 100 ms timer copies the source's position into the view,
 * the play button toggles pause, and the slider's level from 0 to 100 becomes the source volume
 * through kVolumeCurve. Media calls go through IPlayRecMedia: by default SourceMedia, which reads
 * the video source slot at each call, or a test replacement. OnMediaStarted reads the duration,
 * shows the bar and starts the timer, and Stop hides the bar and ends the timer.
 */
#include "MgrPlayRecBar.h"

#include <algorithm>
#include <iterator>

#include "VideoSource.h"

namespace {

// Example: a duration of 1,234,567,890 ticks becomes 123 whole seconds.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr UINT kPositionMs = 100;
constexpr long kSilent = -10000;

// Hundredths of a decibel by level 0 to 100.
constexpr long kVolumeCurve[] = {
    -10000, -6418, -6147, -6000, -5892, -4826, -4647, -4540, -4477, -4162, -3876, -3614, -3500,
    -3492,  -3374, -3261, -3100, -3153, -3048, -2947, -2849, -2755, -2700, -2663, -2575, -2520,
    -2489,  -2406, -2325, -2280, -2246, -2170, -2095, -2050, -2023, -1952, -1900, -1884, -1834,
    -1820,  -1800, -1780, -1757, -1695, -1636, -1579, -1521, -1500, -1464, -1436, -1420, -1408,
    -1353,  -1299, -1246, -1195, -1144, -1096, -1060, -1049, -1020, -1003, -957,  -912,  -868,
    -800,   -774,  -784,  -760,  -744,  -705,  -667,  -630,  -610,  -594,  -570,  -558,  -525,
    -493,   -462,  -432,  -403,  -375,  -348,  -322,  -297,  -285,  -273,  -250,  -228,  -207,
    -187,   -176,  -168,  -150,  -102,  -75,   -19,   -10,   0,     0};
// There is one entry for each level from 0 to 100, so a clamped level always indexes inside the
// table.
static_assert(std::size(kVolumeCurve) == 101);

// The media duration in whole seconds, shared with the timer procedure.
int g_nDurationSeconds = 0;
// The bar whose timer runs: the procedure has only the window and the timer's number.
CMgrPlayRecBar* g_pTicking = nullptr;

// The media calls on the main window's compositor, read through its slot at each call.
class SourceMedia : public IPlayRecMedia {
 public:
  explicit SourceMedia(const CMgrPageBase& page) : m_page(page) {}
  bool PauseMedia() override {
    return Call([](VideoSource& s) { return s.PauseMedia(); });
  }
  bool SetVolume(long v) override {
    return Call([v](VideoSource& s) { return s.SetVolume(v); });
  }
  bool SetPositions(std::int64_t* seconds) override {
    return Call([seconds](VideoSource& s) { return s.SetPositions(seconds); });
  }
  bool GetPositions(std::int64_t* ticks) override {
    return Call([ticks](VideoSource& s) { return s.GetPositions(ticks); });
  }
  bool GetDuration(std::int64_t* ticks) override {
    return Call([ticks](VideoSource& s) { return s.GetDuration(ticks); });
  }

 private:
  template <typename F>
  bool Call(F call) {
    // The slot is read afresh at each call, so a replaced source is followed; without a source
    // every call returns false.
    VideoSource* source = m_page.GetVideoSource();
    return source != nullptr && call(*source);
  }
  const CMgrPageBase& m_page;
};

}  // namespace

CMgrPlayRecBar::CMgrPlayRecBar(HWND* ownerWindow, VideoSource** videoSource, IPlayRecBarView* view)
    : CMgrPageBase(ownerWindow, videoSource),
      m_pView(view),
      m_pSourceMedia(std::make_unique<SourceMedia>(*this)) {}

// Clearing g_pTicking keeps the timer procedure from reaching a destroyed bar.
CMgrPlayRecBar::~CMgrPlayRecBar() {
  StopTimer();
  if (g_pTicking == this) g_pTicking = nullptr;
}

// Example: level 150 uses the level-100 entry and -3 the level-0 entry.
long CMgrPlayRecBar::VolumeForLevel(int level) {
  return kVolumeCurve[std::clamp(level, 0, static_cast<int>(std::size(kVolumeCurve)) - 1)];
}

IPlayRecMedia* CMgrPlayRecBar::Media() {
  return m_pTestMedia != nullptr ? m_pTestMedia : m_pSourceMedia.get();
}

void CMgrPlayRecBar::StopTimer() {
  if (m_uTimer != 0) KillTimer(GetOwnerWindow(), m_uTimer);
  m_uTimer = 0;
}

void CMgrPlayRecBar::OnMediaStarted() {
  if (m_pView != nullptr) m_pView->SetRecordBarTime(0);
  std::int64_t duration = 0;
  // A failed read counts as 0, which gives the bar a range of 0 to 0.
  if (!Media()->GetDuration(&duration)) duration = 0;
  g_nDurationSeconds = static_cast<int>(duration / kTicksPerSecond);
  m_nState = kPlaying;
  if (m_pView != nullptr) {
    m_pView->ShowRecordBar(true);
    m_pView->SetRecordBarPlaying(true);
    m_pView->SetRecordBarRange(0, g_nDurationSeconds);
  }
  // Any earlier timer is killed first so that only one runs; the procedure finds this bar through
  // g_pTicking.
  StopTimer();
  g_pTicking = this;
  m_uTimer = SetTimer(GetOwnerWindow(), kTimerPlayRecBar, kPositionMs, &CMgrPlayRecBar::TimerProc);
  if (m_bMuted) {
    // Silent again; the slider keeps the value it remembered at muting.
    SetVolumeLevel(0);
  } else {
    if (m_pView != nullptr) m_pView->SetRecordBarVolume(m_nVolumeLevel);
    SetVolumeLevel(m_nVolumeLevel);
  }
}

void CMgrPlayRecBar::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (id == kTimerPlayRecBar && g_pTicking != nullptr) g_pTicking->OnTimer();
}

void CMgrPlayRecBar::OnTimer() {
  std::int64_t position = 0;
  if (!Media()->GetPositions(&position)) return;
  // The position is capped at the duration: a reported 125 s against a 123 s duration shows 123. A
  // failed read leaves the shown time unchanged.
  const int seconds = std::min(static_cast<int>(position / kTicksPerSecond), g_nDurationSeconds);
  if (m_pView != nullptr) m_pView->SetRecordBarTime(seconds);
}

void CMgrPlayRecBar::Stop() {
  StopTimer();
  if (g_pTicking == this) g_pTicking = nullptr;
  m_nState = kIdle;
  if (m_pView != nullptr) {
    m_pView->ShowRecordBar(false);
    m_pView->SetRecordBarPlaying(false);
  }
}

void CMgrPlayRecBar::OnPlayButton() {
  // PauseMedia toggles in both directions, and the state changes only when it succeeds; an idle
  // bar ignores the button.
  if (m_nState == kPlaying && Media()->PauseMedia())
    m_nState = kPaused;
  else if (m_nState == kPaused && Media()->PauseMedia())
    m_nState = kPlaying;
  if (m_pView != nullptr) m_pView->SetRecordBarPlaying(m_nState == kPlaying);
}

void CMgrPlayRecBar::ToggleMute() {
  // The volume is set from the state before the flip: unmuting restores the current level's
  // volume, and muting sets kSilent, the same value as the curve's level 0.
  Media()->SetVolume(m_bMuted ? VolumeForLevel(m_nVolumeLevel) : kSilent);
  m_bMuted = !m_bMuted;
  if (m_pView != nullptr) {
    const int remembered = m_pView->SetRecordBarVolumeMuted(m_bMuted);
    // Unmuting then applies the slider value the view remembered when muting.
    if (!m_bMuted) SetVolumeLevel(remembered);
    m_pView->SetRecordBarMute(m_bMuted);
  }
}

void CMgrPlayRecBar::SeekSeconds(int seconds) {
  std::int64_t value = seconds;
  // The value is passed in seconds, unlike the positions, which are read back in ticks.
  Media()->SetPositions(&value);
}

void CMgrPlayRecBar::SetVolumeLevel(int level) {
  m_nVolumeLevel = level;
  Media()->SetVolume(VolumeForLevel(level));
  // A nonzero level while muted ends the mute, but level 0 keeps it. The level is stored
  // unclamped, and only the volume lookup clamps it.
  if (m_bMuted && level != 0) {
    m_bMuted = false;
    if (m_pView != nullptr) m_pView->SetRecordBarMute(false);
  }
}
