#include "VideoSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CamEffectHolder.h"
#include "DisplaySource.h"
#include "FrameScaler.h"
#include "PreviewCanvas.h"
#include "ShareMemoryServer.h"
#include "SharedFrameBlock.h"
#include "prismade/Prismade.h"
#include "tonwell/LiveVideo.h"
#include "tools/Tools.h"
#include "win32/Debug.h"
#include "win32/Sync.h"
#include "win32/Thread.h"
#include "win32/Time.h"

namespace {

constexpr int kInsetBorder = 0xC1;  // rows above and below the inset
constexpr int kInsetSide = 0xC0;    // 3-pixel columns at its sides
constexpr DWORD kWriterStopWaitMs = 5000;

// Writers a stop let go keep running; the process waits for them once more at its end, before
// the statics they still use (the drawing objects' table, the log) are destroyed under them.
// Made at the first letting go, after those statics, so it is destroyed before them.
class LeftBehindWriters {
 public:
  static LeftBehindWriters& Instance() {
    static LeftBehindWriters writers;
    return writers;
  }
  void Add(HANDLE thread) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_threads.push_back(thread);
  }
  ~LeftBehindWriters() {
    for (HANDLE thread : m_threads) {
      WaitForSingleObject(thread, kWriterStopWaitMs);
      CloseHandle(thread);
    }
  }

 private:
  std::mutex m_lock;
  std::vector<HANDLE> m_threads;
};

// Shared by every compositor of the process.
std::atomic<int> g_displayMode{cvsource::kLayoutSingle};

}  // namespace

// What one pass reads from the two windows.
struct PassFrames {
  DisplaySource* w0 = nullptr;
  DisplaySource* w1 = nullptr;
  const unsigned char* f0 = nullptr;
  const unsigned char* f1 = nullptr;
  std::uint64_t v0 = 0;
  std::uint64_t v1 = 0;
  int role0 = -1;
  std::int64_t start = -1;
  std::int64_t stop = -1;
};

// Everything a composed picture is made of: while none of it changes, the last picture stands.
struct Recipe {
  int layout = -1;
  int role0 = -1;
  const DisplaySource* w0 = nullptr;
  const DisplaySource* w1 = nullptr;
  bool has0 = false;
  bool has1 = false;
  std::uint64_t v0 = 0;
  std::uint64_t v1 = 0;
  int insetWidth = 0;
  int insetHeight = 0;
  std::shared_ptr<const LyricOverlay> lyric;  // held, so no new overlay takes its address
  bool lyricShown = false;
  int lyricY = 0;
  std::uint64_t lyricVersion = 0;
  bool operator==(const Recipe&) const = default;
};

struct VideoSource::Writer {
  void Pass();
  PassFrames Read();
  // True when the whole picture in buf is new (a pass may also keep or only partly redraw it).
  bool Compose(const PassFrames& in, unsigned char* buf, int& len);
  // Scales the inset's picture (outside the lock the caller's thread takes for the last frame).
  void ScaleInset(const PassFrames& in, int w, int h);
  void DrawInset(unsigned char* buf, int w, int h);
  void HandToLiveRoom(std::int64_t start, std::int64_t stop);
  // The inset size while the layout has one, else 0 x 0.
  std::pair<int, int> InsetSize();

  // Frees the windows, the effects holder, the shared block and the writer itself.
  static void Free(Writer* writer);

  std::atomic<bool> running{false};
  std::atomic<bool> preview{false};
  // Set by the stop and by the writer's end, whichever comes first: the second one frees the
  // writer, so a writer stuck in a source past the stop frees what it reaches once it gets out.
  std::atomic<bool> endOrStop{false};
  std::atomic<DisplaySource*> first{nullptr};
  std::atomic<DisplaySource*> second{nullptr};
  CamEffectHolder* effects = nullptr;
  CShareMemoryServer share;
  HANDLE frameEvent = nullptr;
  PreviewCanvas canvas;
  std::mutex frameLock;  // the inset size
  std::mutex lastLock;   // the composed frame (and the subtitle object) against the caller
  // One pass at a time, whoever calls it: a pass reads the composed frame after composing it.
  std::mutex passLock;
  bool composed = false;
  int composedLength = 0;
  Recipe made;  // what the composed frame was made of
  std::atomic<bool> subtitle{false};
  std::unique_ptr<IPrismade> title;  // made on the caller's first request
  std::shared_ptr<LyricOverlay> lyric;
  int insetWidth = 240;
  int insetHeight = 180;
  std::vector<unsigned char> compose;
  // Scalers and their buffers are the writer's own, so no compositor waits on another's scaling.
  FrameScaler liveScaler{ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear};
  std::vector<unsigned char> live;
  int liveWidth = -1;
  int liveHeight = -1;
  FrameScaler insetScaler{ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear};
  std::vector<unsigned char> inset;
  bool insetReady = false;
  int scaledWidth = 0;  // the inset buffer holds this size of `scaledFrom`'s frame `scaledVersion`
  int scaledHeight = 0;
  const DisplaySource* scaledFrom = nullptr;
  std::uint64_t scaledVersion = 0;
};

namespace cvsource {

int WriterSleepMs(std::int64_t elapsedUs, int fps) {
  // A live room that has no rate yet answers 0.
  const std::int64_t period = 1000000 / std::max(fps, 1);
  const std::int64_t remaining = period - elapsedUs;
  if (remaining < 1) return -1;
  return static_cast<int>(remaining / 1000 + (remaining % 1000 >= 500 ? 1 : 0));
}

int CurrentDisplayMode() { return g_displayMode; }

}  // namespace cvsource

VideoSource::VideoSource(HWND preview) : m_pWriter(new Writer), m_hPreview(preview) {
  InitLyric();
  Writer& w = *m_pWriter;
  w.effects = m_pCamEffect;
  w.preview = true;
  w.canvas.Bind(preview);
  if (!w.share.Open()) Log(LOG_ERROR, "VideoSource open the shared frame block failed");
  w.frameEvent = CreateEventW(nullptr, TRUE, FALSE, sharedframe::EventName().c_str());
  if (w.frameEvent == nullptr) Log(LOG_ERROR, "VideoSource create the frame event failed");
  auto* window = new DisplaySource(m_pCamEffect);
  window->role = 0;
  window->active = true;
  m_pFirst = window;
  w.first = window;
  g_displayMode = cvsource::kLayoutSingle;
  w.running = true;
  m_hWriteData =
      CreateThread(nullptr, 0, &VideoSource::ShareWriterThread, m_pWriter, 0, &m_writerId);
  Log(LOG_INFO, "VideoSource construct ok");
}

VideoSource::~VideoSource() {
  Log(LOG_INFO, "~VideoSource deconstruct start");
  m_pWriter->running = false;
  m_pWriter->preview = false;
  bool stopped = true;
  if (m_hWriteData != nullptr) {
    // Cuts the writer's pause short; a writer inside a pass finishes the pass first.
    win32::RequestThreadStop(m_hWriteData);
    if (WaitForSingleObject(m_hWriteData, kWriterStopWaitMs) == WAIT_TIMEOUT) {
      Log(LOG_ERROR, "%s wait thread %u timeout,kill it", "close m_hWriteData", m_writerId);
      stopped = false;
      LeftBehindWriters::Instance().Add(m_hWriteData);
    } else {
      CloseHandle(m_hWriteData);
    }
    m_hWriteData = nullptr;
  }
  Log(LOG_INFO, "~VideoSource deconstruct after wait");
  if (!stopped && !m_pWriter->endOrStop.exchange(true)) {
    // The writer is stuck in a source, most likely holding that window's lock: deleting the
    // windows would wait for it forever, freeing them would pull memory from under it. The
    // writer frees everything it reaches when it gets out.
    AbandonEffectHolder();
    m_pFirst = m_pSecond = nullptr;
    m_pWriter = nullptr;
    Log(LOG_INFO, "~VideoSource deconstruct finish");
    return;
  }
  // The effects holder goes with the writer, after the windows that use it.
  AbandonEffectHolder();
  m_pFirst = m_pSecond = nullptr;
  Writer::Free(m_pWriter);
  m_pWriter = nullptr;
  Log(LOG_INFO, "~VideoSource deconstruct finish");
}

void VideoSource::Writer::Free(Writer* writer) {
  delete writer->first.exchange(nullptr);
  delete writer->second.exchange(nullptr);
  delete writer->effects;
  writer->effects = nullptr;
  if (writer->frameEvent != nullptr) CloseHandle(writer->frameEvent);
  writer->frameEvent = nullptr;
  writer->share.Close();
  writer->canvas.Release();
  delete writer;
}

DWORD VideoSource::ShareWriterThread(LPVOID parameter) {
  auto* writer = static_cast<Writer*>(parameter);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  while (writer->running) {
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    writer->Pass();
    QueryPerformanceCounter(&after);
    const auto elapsed =
        static_cast<std::int64_t>(static_cast<double>(after.QuadPart - before.QuadPart) /
                                  static_cast<double>(frequency.QuadPart) * 1000.0 * 1000.0);
    if (elapsed > 500000)
      Log(LOG_WARNING, "cvsource_write_sm too slow.time used:%d", static_cast<int>(elapsed));
    const int pause = cvsource::WriterSleepMs(elapsed, GetFps());
    if (pause >= 0) {
      Sleep(static_cast<DWORD>(pause));
    } else {
      const std::string line = "cvtb warn vs write raw frame too slow.use time in microsecond:" +
                               std::to_string(elapsed) + "\n";
      OutputDebugStringA(line.c_str());
    }
  }
  if (writer->effects != nullptr) writer->effects->ThreadEnd();
  if (writer->endOrStop.exchange(true)) {  // left behind by the stop
    Writer::Free(writer);
    Log(LOG_INFO, "VideoSource writer left behind is freed");
  }
  return 0;
}

void VideoSource::WriteData2ShareBuffer() { m_pWriter->Pass(); }

void VideoSource::SetWriterLyric(std::shared_ptr<LyricOverlay> lyric) {
  std::lock_guard<std::mutex> guard(m_pWriter->lastLock);
  m_pWriter->lyric = std::move(lyric);
}

void VideoSource::HandleSourceData(unsigned char* buf, int& len, std::int64_t& start,
                                   std::int64_t& stop) {
  Writer& w = *m_pWriter;
  std::lock_guard<std::mutex> single(w.passLock);
  const PassFrames in = w.Read();
  start = in.start;
  stop = in.stop;
  const auto [width, height] = w.InsetSize();
  w.ScaleInset(in, width, height);
  w.Compose(in, buf, len);
}

void VideoSource::Writer::Pass() {
  std::lock_guard<std::mutex> single(passLock);
  const PassFrames in = Read();
  Recipe recipe;
  recipe.layout = g_displayMode.load();
  recipe.role0 = in.role0;
  recipe.w0 = in.w0;
  recipe.w1 = in.w1;
  recipe.has0 = in.f0 != nullptr;
  recipe.has1 = in.f1 != nullptr;
  recipe.v0 = in.v0;
  recipe.v1 = in.v1;
  std::tie(recipe.insetWidth, recipe.insetHeight) = InsetSize();
  std::shared_ptr<LyricOverlay> overlay;
  IPrismade* titling = nullptr;
  {
    std::lock_guard<std::mutex> guard(lastLock);
    overlay = lyric;
    if (subtitle) titling = title.get();
  }
  if (overlay != nullptr && overlay->Shown()) {
    recipe.lyric = overlay;
    recipe.lyricShown = true;
    recipe.lyricY = overlay->PosY();
    recipe.lyricVersion = overlay->Version();
  }
  // A subtitle moves on its own, and drawing it again over the last picture would smear it.
  const bool redraw = !composed || titling != nullptr || !(recipe == made);
  if (redraw) ScaleInset(in, recipe.insetWidth, recipe.insetHeight);
  int len = 0;
  {
    std::lock_guard<std::mutex> guard(lastLock);
    // Made by the first pass rather than by the UI thread that makes the compositor at start.
    if (compose.empty()) compose.assign(kFrameBytes, 0);
    bool fresh = false;
    if (redraw) {
      fresh = Compose(in, compose.data(), len);
      made = recipe;
      if (len > 0) composed = true;
      composedLength = len;
    } else {
      len = composedLength;
    }
    if (static_cast<DWORD>(len) > share.Capacity()) return;
    if (redraw && titling != nullptr)
      titling->AddTitleEffect(compose.data(), kFrameWidth, kFrameHeight);
    // A kept picture already carries the lyric; blending it again would smear the old lines.
    if (fresh && overlay != nullptr) overlay->BlendInto(compose.data(), kFrameWidth, kFrameHeight);
  }
  if (IsLiving()) HandToLiveRoom(in.start, in.stop);
  // The virtual camera takes every period's frame, changed or not; an unchanged one is in the
  // block already.
  if (share.IsOpen()) {
    if (redraw)
      share.Write(compose.data(), static_cast<DWORD>(len));
    else
      share.WriteAgain(compose.data(), static_cast<DWORD>(len));
  }
  if (frameEvent != nullptr) SetEvent(frameEvent);
  if (preview) canvas.Draw(compose.data(), redraw);
}

void VideoSource::Writer::HandToLiveRoom(std::int64_t start, std::int64_t stop) {
  int width = 0;
  int height = 0;
  GetCaptureSize(width, height);
  if (width < 0 || height < 0) width = height = 0;  // no size to allocate for
  if (width == kFrameWidth && height == kFrameHeight) {
    // Scaling to the frame's own size is a copy, and the live room takes its own copy.
    OnVideoFrame(compose.data(), kFrameBytes, width, height, start, stop);
    return;
  }
  if (width != liveWidth || height != liveHeight) {
    live.assign(static_cast<size_t>(width) * height * 3, 0);
    liveWidth = width;
    liveHeight = height;
  }
  liveScaler.Scale(compose.data(), kFrameWidth, kFrameHeight, kFrameRowBytes, live.data(), width,
                   height, width * 3);
  OnVideoFrame(live.data(), static_cast<unsigned int>(live.size()), width, height, start, stop);
}

PassFrames VideoSource::Writer::Read() {
  PassFrames in;
  in.w0 = first;
  in.w1 = second;
  std::int64_t s0 = -1, e0 = -1, s1 = -1, e1 = -1;
  int l0 = 0, l1 = 0;
  if (in.w0 != nullptr) in.f0 = in.w0->ReadFrame(&l0, &s0, &e0, &in.v0);
  if (in.w1 != nullptr) in.f1 = in.w1->ReadFrame(&l1, &s1, &e1, &in.v1);
  in.role0 = in.w0 != nullptr ? in.w0->role.load() : -1;
  // The camera's sample times, else the media file's, else the main picture's.
  int timesFrom;
  if (in.w0 != nullptr && in.w0->Shows(kVideoCamera))
    timesFrom = 0;
  else if (in.w1 != nullptr && in.w1->Shows(kVideoCamera))
    timesFrom = 1;
  else if (in.w0 != nullptr && in.w0->Shows(kVideoMedia))
    timesFrom = 0;
  else if (in.w1 != nullptr && in.w1->Shows(kVideoMedia))
    timesFrom = 1;
  else
    timesFrom = in.role0 == 0 ? 0 : 1;
  if (in.f0 != nullptr || in.f1 != nullptr) {
    in.start = timesFrom == 0 ? s0 : s1;
    in.stop = timesFrom == 0 ? e0 : e1;
  }
  return in;
}

bool VideoSource::Writer::Compose(const PassFrames& in, unsigned char* buf, int& len) {
  if (buf == nullptr) return false;
  if (in.f0 == nullptr && in.f1 == nullptr) return false;
  len = kFrameBytes;

  const unsigned char* main;
  const unsigned char* other;
  if (in.role0 == 0) {
    main = in.f0;
    other = in.f1;
  } else if (in.role0 == 1) {
    main = in.f1;
    other = in.f0;
  } else {
    return false;
  }

  switch (g_displayMode.load()) {
    case cvsource::kLayoutSingle: {
      const unsigned char* only = main != nullptr ? main : other;
      std::memcpy(buf, only, kFrameBytes);
      return true;
    }
    case cvsource::kLayoutLeftRight:
      if (main == nullptr || other == nullptr) return false;
      for (int row = 0; row < kFrameHeight; ++row) {
        unsigned char* out = buf + row * kFrameRowBytes;
        const int half = kFrameRowBytes / 2;
        const int quarter = kFrameRowBytes / 4;
        std::memcpy(out, main + row * kFrameRowBytes + quarter, half);
        std::memcpy(out + half, other + row * kFrameRowBytes + quarter, half);
      }
      return true;
    case cvsource::kLayoutBigSmall: {
      const bool inset = other != nullptr && insetReady;
      // The inset covers the right-most pixels of its rows whole: the main picture there would
      // only be written over.
      const int under = inset ? scaledHeight : 0;
      const int keep = inset ? (kFrameWidth - scaledWidth) * 3 : kFrameRowBytes;
      if (main != nullptr) {
        for (int row = 0; row < under; ++row)
          std::memcpy(buf + row * kFrameRowBytes, main + row * kFrameRowBytes, keep);
        std::memcpy(buf + under * kFrameRowBytes, main + under * kFrameRowBytes,
                    static_cast<size_t>(kFrameHeight - under) * kFrameRowBytes);
      }
      if (inset) DrawInset(buf, scaledWidth, scaledHeight);
      return main != nullptr;
    }
    default:
      return false;
  }
}

std::pair<int, int> VideoSource::Writer::InsetSize() {
  if (g_displayMode != cvsource::kLayoutBigSmall) return {0, 0};
  std::lock_guard<std::mutex> guard(frameLock);
  return {insetWidth, insetHeight};
}

// The second picture scaled to the inset size; an unchanged frame at an unchanged size is not
// scaled again.
void VideoSource::Writer::ScaleInset(const PassFrames& in, int w, int h) {
  const unsigned char* second = in.role0 == 0 ? in.f1 : in.f0;
  const DisplaySource* from = in.role0 == 0 ? in.w1 : in.w0;
  const std::uint64_t version = in.role0 == 0 ? in.v1 : in.v0;
  // Sizes outside the picture would write outside the frame.
  if (second == nullptr || w < 1 || h < 1 || w > kFrameWidth || h > kFrameHeight) {
    insetReady = false;
    return;
  }
  if (w == scaledWidth && h == scaledHeight && from == scaledFrom && version == scaledVersion &&
      insetReady)
    return;
  if (w != scaledWidth || h != scaledHeight) inset.assign(static_cast<size_t>(w) * h * 3, 0);
  scaledWidth = w;
  scaledHeight = h;
  scaledFrom = from;
  scaledVersion = version;
  // A failed scale keeps nothing: the next pass tries again.
  insetReady = insetScaler.Scale(second, kFrameWidth, kFrameHeight, kFrameRowBytes, inset.data(), w,
                                 h, w * 3);
}

// The scaled inset in the bottom-right corner of the picture (the first rows in memory) with a
// light frame around it.
void VideoSource::Writer::DrawInset(unsigned char* buf, int w, int h) {
  const int rowBytes = w * 3;
  const int x = (kFrameWidth - w) * 3;
  for (int row = 0; row < std::min(4, h); ++row)
    std::memset(buf + row * kFrameRowBytes + x, kInsetBorder, rowBytes);
  for (int row = 4; row <= h - 4; ++row) {
    unsigned char* out = buf + row * kFrameRowBytes + x;
    std::memcpy(out, inset.data() + static_cast<size_t>(row) * rowBytes, rowBytes);
    std::memset(out, kInsetSide, 9);
    std::memset(out + rowBytes - 9, kInsetSide, 9);
  }
  for (int row = std::max(h - 3, 0); row < h; ++row)
    std::memset(buf + row * kFrameRowBytes + x, kInsetBorder, rowBytes);
}

DisplaySource* VideoSource::MainWindow() {
  if (m_pFirst != nullptr && m_pFirst->role == 0) return m_pFirst;
  if (m_pSecond != nullptr && m_pSecond->role == 0) return m_pSecond;
  return nullptr;
}

// The active window already showing the type (first window first), else the main window.
DisplaySource* VideoSource::WindowFor(videotype type) {
  if (m_pFirst != nullptr && m_pFirst->Shows(type)) return m_pFirst;
  if (m_pSecond != nullptr && m_pSecond->Shows(type)) return m_pSecond;
  return MainWindow();
}

void VideoSource::SetSourceType(videotype type) {
  Log(LOG_INFO, "SetSourceType");
  DisplaySource* window = WindowFor(type);
  if (window == nullptr) return;
  window->lastType = window->CurrentType();
  window->SetSourceType(type);
}

void VideoSource::SetSourceTrans(videotype from, videotype to) {
  DisplaySource* window = GetDisplaySourceFromType(from);
  if (window != nullptr) window->SetSourceType(to);
}

void VideoSource::GetSourceType(videotype& main, videotype& second) {
  main = second = kVideoNone;
  for (DisplaySource* window : {m_pFirst, m_pSecond}) {
    if (window == nullptr || !window->active) continue;
    const int role = window->role;
    if (role == 0) main = window->CurrentType();
    if (role == 1) second = window->CurrentType();
  }
}

videotype VideoSource::GetBeReplacedSourceType(videotype type) {
  DisplaySource* window;
  if (type == kVideoNone) {
    window = m_pFirst != nullptr && m_pFirst->role == 1 ? m_pFirst : nullptr;
    if (window == nullptr && m_pSecond != nullptr && m_pSecond->role == 1) window = m_pSecond;
  } else {
    window = WindowFor(type);
  }
  return window != nullptr ? window->CurrentType() : kVideoNone;
}

void VideoSource::SwitchSourceWin() {
  if (m_pFirst == nullptr || m_pSecond == nullptr) return;
  const int role = m_pFirst->role;
  m_pFirst->role = m_pSecond->role.load();
  m_pSecond->role = role;
}

void VideoSource::SetVideoWinNum(int count) {
  if (count == 1) {
    DisplaySource* window = nullptr;
    if (m_pFirst != nullptr && m_pFirst->role == 1) window = m_pFirst;
    if (m_pSecond != nullptr && m_pSecond->role == 1) window = m_pSecond;
    if (window != nullptr) {
      window->active = false;
      window->SetIdle();
    }
    g_displayMode = cvsource::kLayoutSingle;
  } else if (count == 2) {
    if (m_pSecond == nullptr) {
      auto* window = new DisplaySource(m_pCamEffect);
      window->role = 1;
      window->SetIdle();
      m_pSecond = window;
      m_pWriter->second = window;
    }
    m_pFirst->active = true;
    m_pSecond->active = true;
    g_displayMode = cvsource::kLayoutLeftRight;
  }
}

void VideoSource::SwitchDiplayMode(bool leftRight) {
  g_displayMode = leftRight ? cvsource::kLayoutLeftRight : cvsource::kLayoutBigSmall;
}

void VideoSource::SetSmallSize(int width, int height) {
  std::lock_guard<std::mutex> guard(m_pWriter->frameLock);
  m_pWriter->insetWidth = width;
  m_pWriter->insetHeight = height;
}

void VideoSource::GetSmallSize(int& width, int& height) {
  std::lock_guard<std::mutex> guard(m_pWriter->frameLock);
  width = m_pWriter->insetWidth;
  height = m_pWriter->insetHeight;
}

std::mutex& VideoSource::FrameLock() { return m_pWriter->frameLock; }

void VideoSource::Render(HWND window) {
  m_hPreview = window;
  m_pWriter->canvas.Bind(window);
}

void VideoSource::SetDrawRecordMark(bool on, bool video) {
  m_pWriter->canvas.SetDrawRecordMark(on, video);
}

bool VideoSource::CreateSubTitle() {
  std::lock_guard<std::mutex> guard(m_pWriter->lastLock);
  if (m_pWriter->title == nullptr) m_pWriter->title.reset(cvsource::MakePrismade(nullptr));
  return m_pWriter->title != nullptr && m_pWriter->title->StartTitle();
}

void VideoSource::StartSubTitle() { m_pWriter->subtitle = true; }

void VideoSource::StopSubTitle() {
  m_pWriter->subtitle = false;
  WithTitle([](IPrismade* title) { title->StopTitle(); });
}

void VideoSource::SetTitleText(wchar_t* text) {
  WithTitle([&](IPrismade* title) { title->SetTitleText(text); });
}

void VideoSource::SetTitleTextPos(int pos) {
  WithTitle([&](IPrismade* title) { title->SetTitlePos(pos); });
}

void VideoSource::SetTitleStyle(int style) {
  WithTitle([&](IPrismade* title) { title->SetTitleStyle(style); });
}

void VideoSource::SetTitleState(int state) {
  WithTitle([&](IPrismade* title) { title->SetTitleState(state); });
}

void VideoSource::AddSubTitleEffect(unsigned char* frame, int w, int h) {
  WithTitle([&](IPrismade* title) { title->AddTitleEffect(frame, w, h); });
}

void VideoSource::WithTitle(const std::function<void(IPrismade*)>& call) {
  IPrismade* title;
  {
    std::lock_guard<std::mutex> guard(m_pWriter->lastLock);
    title = m_pWriter->title.get();
  }
  // The object locks itself and lives as long as the compositor.
  if (title != nullptr) call(title);
}

bool VideoSource::CopyLastFrame(unsigned char* out) {
  std::lock_guard<std::mutex> guard(m_pWriter->lastLock);
  if (!m_pWriter->composed) return false;
  std::memcpy(out, m_pWriter->compose.data(), kFrameBytes);
  return true;
}

void VideoSource::ThreadEnd() {
  if (m_pCamEffect != nullptr) m_pCamEffect->ThreadEnd();
}
