// The test-pattern camera: a capture source that draws moving colour bars and its frame counter
// (one white or black block per bit along the top) in real time, in a few common formats and
// sizes. The video-input category lists it when CVTB_TEST_CAMERA is set, so every video feature
// runs on a machine without a camera.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceFilters.h"
#include "SystemFilters.h"
#include "VideoCaptureStream.h"
#include "dshow/TestCamera.h"
#include "win32/DeviceNotify.h"
#include "win32/Error.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dshow {
namespace {

// This is the frame duration in the stream's time units, shared by every offered format.
constexpr REFERENCE_TIME kFrameTime30 = kUnitsPerSecond / 30;

// `bits` and `compression` are the values the offered formats carry for each subtype. MJPG keeps
// 24 bits even though its samples are compressed.
struct Format {
  GUID subtype;
  WORD bits;
  DWORD compression;
};
const Format kFormats[] = {
    {MEDIASUBTYPE_YUY2, 16, MakeFourcc('Y', 'U', 'Y', '2')}, {MEDIASUBTYPE_RGB24, 24, BI_RGB},
    {MEDIASUBTYPE_I420, 12, MakeFourcc('I', '4', '2', '0')}, {MEDIASUBTYPE_RGB32, 32, BI_RGB},
    {MEDIASUBTYPE_MJPG, 24, MakeFourcc('M', 'J', 'P', 'G')},
};
// These are width by height, in pixels.
const SIZE kSizes[] = {{640, 480}, {1280, 720}, {320, 240}};

// The formats come out grouped by subtype, then size: five subtypes times three sizes, less MJPG
// at 320×240, gives 14 formats, all at 30 frames per second.
std::vector<VideoFormat> PatternFormats() {
  std::vector<VideoFormat> out;
  for (const Format& f : kFormats)
    for (const SIZE& s : kSizes) {
      // Motion JPEG at the two sizes cameras commonly offer it in.
      if (f.subtype == MEDIASUBTYPE_MJPG && s.cx == 320) continue;
      out.push_back({f.subtype, f.bits, f.compression, s.cx, s.cy, kFrameTime30});
    }
  return out;
}

// Returns null for a subtype not in kFormats. FillBuffer dereferences the result only for I420 or
// a subtype taken from the offered formats.
const Format* FormatOf(const GUID& subtype) {
  for (const Format& f : kFormats)
    if (f.subtype == subtype) return &f;
  return nullptr;
}

struct Rgb {
  BYTE r, g, b;
};

using Bars = std::array<Rgb, 8>;
// The bars are listed left to right, with every channel at either 16 or 235.
constexpr Bars kBars = {{{235, 235, 235},
                         {235, 235, 16},
                         {16, 235, 235},
                         {16, 235, 16},
                         {235, 16, 235},
                         {235, 16, 16},
                         {16, 16, 235},
                         {16, 16, 16}}};

// The camera's own picture settings, as a driver keeps them: applied to the bars of every frame
// drawn after a change (the frame counter stays as it is, so it can still be read).
class PatternSettings final : public CameraSettings {
 public:
  // Every item is listed in the VideoProcAmp group. Only white balance reports an automatic mode.
  std::vector<CameraSetting> List() override {
    std::vector<CameraSetting> out;
    for (const Item& i : kItems)
      out.push_back({SettingGroup::kVideoProcAmp, i.property, i.min, i.max, i.step, i.def,
                     i.property == VideoProcAmp_WhiteBalance});
    return out;
  }
  // Unknown groups or properties return false and leave the outputs unwritten.
  bool Get(SettingGroup group, long property, long* value, bool* automatic) override {
    const int i = IndexOf(group, property);
    if (i < 0) return false;
    *value = values_[i];
    *automatic = property == VideoProcAmp_WhiteBalance && autoWhite_;
    return true;
  }
  bool Set(SettingGroup group, long property, long value, bool automatic) override {
    const int i = IndexOf(group, property);
    if (i < 0) return false;
    // Turning automatic on for another property is accepted but has no effect. While automatic, a
    // white-balance value is not stored, so the last manual value returns when automatic is
    // switched off.
    if (property == VideoProcAmp_WhiteBalance) autoWhite_ = automatic;
    if (!automatic) values_[i] = value;
    return true;
  }

  // The bars as the settings show them.
  Bars Apply() const {
    // The indices follow the order of kItems.
    const long brightness = values_[0], contrast = values_[1], hue = values_[2],
               saturation = values_[3], white = values_[4];
    // A tint applies only when white balance is manual and differs from the 4600 default.
    const bool tinted = !autoWhite_ && white != kItems[4].def;
    // At the defaults the stock bars are returned, which skips the colour maths for every frame.
    if (brightness == 0 && contrast == 32 && hue == 0 && saturation == 64 && !tinted) return kBars;
    // Hue in degrees becomes radians. Saturation 64 is a gain of 1. White 5800 gives warm = (5800
    // - 4600) / 6000 = 0.2, so red is scaled by 1.2 and blue by 0.8 before the rest.
    const double turn = hue * 3.14159265358979 / 180.0, cosH = std::cos(turn),
                 sinH = std::sin(turn), gainUv = saturation / 64.0,
                 warm = tinted ? (white - kItems[4].def) / 6000.0 : 0.0;
    auto level = [&](double c) {
      // Contrast 32 is unity around the midpoint 128, and brightness is an offset. For example, c
      // = 200 with contrast 48 and brightness 10 gives 72 × 1.5 + 128 + 10 = 246, then clamps into
      // 0–255.
      c = (c - 128.0) * contrast / 32.0 + 128.0 + brightness;
      return static_cast<BYTE>(std::lround(std::clamp(c, 0.0, 255.0)));
    };
    Bars out{};
    for (size_t i = 0; i < kBars.size(); ++i) {
      const double r = kBars[i].r * (1.0 + warm), g = kBars[i].g, b = kBars[i].b * (1.0 - warm);
      // Luma is kept while the colour differences are scaled by saturation and rotated by the hue
      // angle. Green is then solved back out of the same luma equation.
      const double y = 0.299 * r + 0.587 * g + 0.114 * b;
      const double u = (b - y) * gainUv, v = (r - y) * gainUv;
      const double u2 = u * cosH - v * sinH, v2 = u * sinH + v * cosH;
      const double r2 = y + v2, b2 = y + u2, g2 = (y - 0.299 * r2 - 0.114 * b2) / 0.587;
      out[i] = {level(r2), level(g2), level(b2)};
    }
    return out;
  }

 private:
  struct Item {
    long property, min, max, step, def;
  };
  static constexpr Item kItems[] = {{VideoProcAmp_Brightness, -64, 64, 1, 0},
                                    {VideoProcAmp_Contrast, 0, 64, 1, 32},
                                    {VideoProcAmp_Hue, -180, 180, 1, 0},
                                    {VideoProcAmp_Saturation, 0, 128, 1, 64},
                                    {VideoProcAmp_WhiteBalance, 2800, 6500, 10, 4600}};

  // Returns -1 for any other group or an unlisted property, which makes Get and Set return false.
  static int IndexOf(SettingGroup group, long property) {
    if (group != SettingGroup::kVideoProcAmp) return -1;
    for (size_t i = 0; i < std::size(kItems); ++i)
      if (kItems[i].property == property) return static_cast<int>(i);
    return -1;
  }

  // Set from the window's thread, read by the streaming thread.
  std::array<std::atomic<long>, std::size(kItems)> values_{
      {{kItems[0].def}, {kItems[1].def}, {kItems[2].def}, {kItems[3].def}, {kItems[4].def}}};
  // White balance starts in automatic mode, so no tint applies until a manual value is set.
  std::atomic<bool> autoWhite_{true};
};

// Bars that move one step per frame; the top row of blocks spells the frame counter.
Rgb PatternAt(int x, int y, int w, int h, uint32_t frame, const Bars& bars) {
  // Each counter block is w/32 pixels wide, at least 4, so 32 blocks fill the width: at 640 each
  // block is 20 px. Below 128 px wide, the blocks past the edge are cut off.
  const int block = std::max(4, w / 32);
  if (y < block) {
    const int bit = x / block;
    // Bit 31 is the leftmost block, and white means 1. Columns past the 32nd block fall through to
    // the bars.
    if (bit < 32) return ((frame >> (31 - bit)) & 1) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  }
  const int barWidth = std::max(1, w / 8);
  // The bars shift 4 px left per frame and wrap every 8 bars. At w = 640 a bar is 80 px wide, so
  // at frame 10, x = 50 gives (50 + 40) / 80 = bar 1.
  return bars[((x + static_cast<int>(frame) * 4) / barWidth) % 8];
}

// These are integer limited-range conversions: full white (255, 255, 255) gives (220 × 255 + 128)
// / 256 + 16 = 235, and black gives 16.
BYTE Luma(const Rgb& c) {
  return static_cast<BYTE>((66 * c.r + 129 * c.g + 25 * c.b + 128) / 256 + 16);
}
// Any grey gives 128 here and in ChromaV, because the weights sum to zero.
BYTE ChromaU(const Rgb& c) {
  return static_cast<BYTE>((-38 * c.r - 74 * c.g + 112 * c.b + 128) / 256 + 128);
}
BYTE ChromaV(const Rgb& c) {
  return static_cast<BYTE>((112 * c.r - 94 * c.g - 18 * c.b + 128) / 256 + 128);
}

// `out` must hold the whole image in the format's layout. Each branch writes every pixel of a
// full-size picture, except the last column when YUY2 has an odd width.
void DrawFrame(const Format& f, LONG w, LONG h, uint32_t frame, const Bars& bars, BYTE* out) {
  if (f.compression == BI_RGB) {
    const int bpp = f.bits / 8;
    // RGB rows are padded to 4 bytes: a 24-bit row 321 wide needs 963 bytes and gets (7704 + 31) /
    // 32 × 4 = 964.
    const LONG stride = ((w * f.bits + 31) / 32) * 4;
    for (LONG y = 0; y < h; ++y) {
      // Uncompressed RGB bitmaps are stored bottom-up, so picture row 0 is written last in memory.
      BYTE* row = out + (h - 1 - y) * stride;  // bottom-up
      for (LONG x = 0; x < w; ++x) {
        const Rgb c = PatternAt(x, y, w, h, frame, bars);
        BYTE* p = row + x * bpp;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        // The fourth byte of RGB32 is set opaque.
        if (bpp == 4) p[3] = 0xFF;
      }
    }
  } else if (f.subtype == MEDIASUBTYPE_YUY2) {
    for (LONG y = 0; y < h; ++y) {
      // YUY2 rows are w × 2 bytes with no padding. Each pixel pair is stored as Y0 U Y1 V, with
      // both chroma values taken from the left pixel.
      BYTE* row = out + y * w * 2;
      for (LONG x = 0; x + 1 < w; x += 2) {
        const Rgb a = PatternAt(x, y, w, h, frame, bars),
                  b = PatternAt(x + 1, y, w, h, frame, bars);
        row[x * 2] = Luma(a);
        row[x * 2 + 1] = ChromaU(a);
        row[x * 2 + 2] = Luma(b);
        row[x * 2 + 3] = ChromaV(a);
      }
    }
  } else {  // I420 (also the planes a motion-JPEG picture is encoded from)
    // The Y plane comes first, then U and V at (w/2)·(h/2) bytes each. At 640×480, U starts at
    // 307200 and V at 384000, for 460800 bytes in all. Chroma is taken from the top-left pixel of
    // each 2×2 block.
    BYTE* yPlane = out;
    BYTE* uPlane = out + w * h;
    BYTE* vPlane = uPlane + (w / 2) * (h / 2);
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        const Rgb c = PatternAt(x, y, w, h, frame, bars);
        yPlane[y * w + x] = Luma(c);
        if ((x & 1) == 0 && (y & 1) == 0) {
          uPlane[(y / 2) * (w / 2) + x / 2] = ChromaU(c);
          vPlane[(y / 2) * (w / 2) + x / 2] = ChromaV(c);
        }
      }
  }
}

// Encodes I420 pictures as JPEG, the way a motion-JPEG camera delivers them.
class JpegEncoder {
 public:
  ~JpegEncoder() { Close(); }
  // The encoded size, 0 when encoding failed or the buffer is too small.
  long Encode(const BYTE* i420, LONG w, LONG h, BYTE* out, long capacity) {
    // The encoder is reopened when the size changes. If it cannot be opened, context_ stays null
    // and every Encode returns 0.
    if (context_ == nullptr || context_->width != w || context_->height != h) Open(w, h);
    if (context_ == nullptr) return 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    long size = 0;
    if (frame != nullptr && packet != nullptr) {
      frame->format = context_->pix_fmt;
      frame->width = w;
      frame->height = h;
      // The frame points into the caller's buffer, laid out as DrawFrame's I420 planes, rather
      // than copying it.
      frame->data[0] = const_cast<BYTE*>(i420);
      frame->data[1] = frame->data[0] + w * h;
      frame->data[2] = frame->data[1] + (w / 2) * (h / 2);
      frame->linesize[0] = static_cast<int>(w);
      frame->linesize[1] = frame->linesize[2] = static_cast<int>(w / 2);
      // Each picture is sent and its packet taken at once. Any failure, or a packet larger than
      // `capacity`, gives 0 and writes nothing to `out`.
      if (avcodec_send_frame(context_, frame) == 0 &&
          avcodec_receive_packet(context_, packet) == 0 && packet->size <= capacity) {
        std::memcpy(out, packet->data, static_cast<size_t>(packet->size));
        size = packet->size;
      }
    }
    // Both are freed on every path; the free functions accept null.
    av_packet_free(&packet);
    av_frame_free(&frame);
    return size;
  }

 private:
  void Open(LONG w, LONG h) {
    Close();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) return;
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) return;
    context_->width = static_cast<int>(w);
    context_->height = static_cast<int>(h);
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Limited range matches the 16–235 levels from Luma and the chroma functions. Unofficial
    // compliance lets the encoder take this non-full-range YUV420P input.
    context_->color_range = AVCOL_RANGE_MPEG;
    context_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    // The time base matches the 30 frames per second of the offered formats.
    context_->time_base = {1, 30};
    // A failed open frees the context, so the next Encode tries to open again.
    if (avcodec_open2(context_, codec, nullptr) < 0) Close();
  }
  void Close() { avcodec_free_context(&context_); }

  AVCodecContext* context_ = nullptr;
};

class PatternStream final : public VideoCaptureStream {
 public:
  PatternStream(HRESULT* result, CSource* filter, std::vector<VideoFormat> formats,
                const PatternSettings* settings)
      : VideoCaptureStream(result, filter, std::move(formats)), settings_(settings) {}

  // This runs at the start of each streaming thread, so every run restarts timestamps at 0 and
  // paces frames from that moment.
  HRESULT OnThreadCreate() override {
    frame_ = 0;
    started_ = std::chrono::steady_clock::now();
    return S_OK;
  }

  HRESULT FillBuffer(IMediaSample* sample) override {
    REFERENCE_TIME frameTime = kFrameTime30;
    // A missing current format fails the frame, and the processing loop then ends the stream with
    // EC_ERRORABORT.
    const VideoFormat* f = Current(&frameTime);
    if (f == nullptr) return E_UNEXPECTED;
    // Real time: frame n is ready n frame times after the start.
    const auto due = started_ + std::chrono::microseconds(frame_ * frameTime / 10);
    // The sleep is cut into slices of at most 20 ms, so a stop request is noticed within 20 ms
    // even while waiting out a long frame time.
    while (!StopRequested() && std::chrono::steady_clock::now() < due)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
    // A stop becomes S_FALSE, which the loop treats as a normal end of stream.
    if (StopRequested()) return S_FALSE;
    const DWORD size = ImageSize(*f);
    // A buffer smaller than the image fails the frame instead of writing past its end.
    if (sample->GetSize() < static_cast<long>(size)) return E_UNEXPECTED;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Uncompressed frames always fill the whole image size. Only MJPEG replaces this with the
    // encoded length.
    long length = static_cast<long>(size);
    // The settings are read once per frame, so a change made mid-frame never splits one picture.
    const Bars bars = settings_ != nullptr ? settings_->Apply() : kBars;
    if (f->subtype == MEDIASUBTYPE_MJPG) {
      // MJPEG draws I420 into a scratch buffer of w·h·3/2 bytes (1382400 at 1280×720) and encodes
      // from there into the sample.
      planes_.resize(static_cast<size_t>(f->width) * f->height * 3 / 2);
      DrawFrame(*FormatOf(MEDIASUBTYPE_I420), f->width, f->height, static_cast<uint32_t>(frame_),
                bars, planes_.data());
      length = jpeg_.Encode(planes_.data(), f->width, f->height, data, sample->GetSize());
      // A failed encode, or one too large for the sample, ends the stream with EC_ERRORABORT.
      if (length == 0) return E_FAIL;
    } else {
      DrawFrame(*FormatOf(f->subtype), f->width, f->height, static_cast<uint32_t>(frame_), bars,
                data);
    }
    sample->SetActualDataLength(length);
    // Timestamps come from the frame count, not the clock: frame n spans n to n + 1 frame times.
    REFERENCE_TIME start = frame_ * frameTime, stop = start + frameTime;
    sample->SetTime(&start, &stop);
    // Every frame is a complete picture, so each one is marked as a sync point.
    sample->SetSyncPoint(TRUE);
    ++frame_;
    return S_OK;
  }

 private:
  const PatternSettings* settings_;  // the filter's; null for a camera without settings
  LONGLONG frame_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::vector<BYTE> planes_;
  JpegEncoder jpeg_;
};

class PatternCamera : public CameraFilter {
 public:
  explicit PatternCamera(HRESULT* result, LPCWSTR name = kTestCameraName,
                         std::vector<VideoFormat> formats = PatternFormats(),
                         bool withSettings = true)
      : CameraFilter(name, CLSID_TestPatternCamera, result) {
    // The settings are created before the stream, which keeps only a raw pointer to them.
    if (withSettings) settings_ = std::make_unique<PatternSettings>();
    // The filter owns its streams.
    new PatternStream(result, this, std::move(formats), settings_.get());
  }

 protected:
  // Null when the camera was made without settings.
  CameraSettings* Settings() override { return settings_.get(); }

 private:
  std::unique_ptr<PatternSettings> settings_;
};

// Held by another program: the driver refuses to start it.
class BusyCamera final : public PatternCamera {
 public:
  BusyCamera(HRESULT* result, LPCWSTR name) : PatternCamera(result, name) {}
  // The camera has the normal formats and settings, but any attempt to pause it, and so to run it,
  // fails with a sharing violation.
  HRESULT Pause() override { return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION); }
};

// g_extraMutex guards both g_extra and g_extraSerial.
std::mutex g_extraMutex;
std::vector<ExtraTestCamera> g_extra;
// The serial only grows, so a removed camera's device path is never reused.
int g_extraSerial = 0;

}  // namespace

void AddTestCamera(const std::wstring& name, TestCameraKind kind) {
  {
    std::lock_guard lock(g_extraMutex);
    // Names are unique, and adding a duplicate returns without any change or notification.
    for (const ExtraTestCamera& c : g_extra)
      if (c.name == name) return;
    // The first camera added gets the path ending in #1, because #0 belongs to the camera enabled
    // by CVTB_TEST_CAMERA.
    g_extra.push_back({name, L"\\\\?\\cvtb#testpattern#" + std::to_wstring(++g_extraSerial),
                       static_cast<int>(kind)});
  }
  // The device change is announced after the lock is released, so a listener that re-enumerates
  // can call ExtraTestCameras.
  win32::NotifyDeviceInterfaceChange(KSCATEGORY_CAPTURE, true);
}

void RemoveTestCamera(const std::wstring& name) {
  {
    std::lock_guard lock(g_extraMutex);
    const auto gone = std::remove_if(g_extra.begin(), g_extra.end(),
                                     [&](const ExtraTestCamera& c) { return c.name == name; });
    // With no match, nothing changes and no notification is sent.
    if (gone == g_extra.end()) return;
    g_extra.erase(gone, g_extra.end());
  }
  win32::NotifyDeviceInterfaceChange(KSCATEGORY_CAPTURE, false);
}

void RemoveTestCameras() {
  {
    std::lock_guard lock(g_extraMutex);
    // An empty list sends no notification.
    if (g_extra.empty()) return;
    g_extra.clear();
  }
  win32::NotifyDeviceInterfaceChange(KSCATEGORY_CAPTURE, false);
}

std::vector<ExtraTestCamera> ExtraTestCameras() {
  std::lock_guard lock(g_extraMutex);
  // Callers get a copy, so they can iterate it without holding the lock.
  return g_extra;
}

HRESULT CreateExtraTestCamera(const ExtraTestCamera& camera, IBaseFilter** filter) {
  if (filter == nullptr) return E_POINTER;
  void** out = reinterpret_cast<void**>(filter);
  // `made` receives the constructor's result and `hr` that of the creation and query. A
  // construction failure wins. A kind outside the switch leaves E_UNEXPECTED.
  HRESULT made = S_OK, hr = E_UNEXPECTED;
  const LPCWSTR name = camera.name.c_str();
  switch (static_cast<TestCameraKind>(camera.kind)) {
    case TestCameraKind::kBusy:
      hr = CreateObject<BusyCamera>(IID_IBaseFilter, out, &made, name);
      break;
    case TestCameraKind::kNoFormats:
      // An empty format list gives a camera that offers no media type.
      hr = CreateObject<PatternCamera>(IID_IBaseFilter, out, &made, name,
                                       std::vector<VideoFormat>{});
      break;
    case TestCameraKind::kPattern:
      hr = CreateObject<PatternCamera>(IID_IBaseFilter, out, &made, name);
      break;
    case TestCameraKind::kNoSettings:
      // The camera has all the formats but no settings, so its Settings() returns null and its
      // bars never change.
      hr = CreateObject<PatternCamera>(IID_IBaseFilter, out, &made, name, PatternFormats(), false);
      break;
  }
  return FAILED(made) ? made : hr;
}

void SetTestCameraPresent(bool present) {
  // When nothing changes, no notification is sent. The variable set here is exactly what
  // TestCameraEnabled reads.
  if (present == TestCameraEnabled()) return;
  if (present)
    setenv("CVTB_TEST_CAMERA", "1", 1);
  else
    unsetenv("CVTB_TEST_CAMERA");
  win32::NotifyDeviceInterfaceChange(KSCATEGORY_CAPTURE, present);
}

bool TestCameraEnabled() {
  const char* value = std::getenv("CVTB_TEST_CAMERA");
  // An unset or empty variable, or "0", means off; any other value, such as "yes", means on.
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

HRESULT CreateTestCamera(REFIID iid, void** object) {
  HRESULT made = S_OK;
  // This is the default camera, with its standard name, all 14 formats and its settings.
  const HRESULT hr = CreateObject<PatternCamera>(iid, object, &made);
  return FAILED(made) ? made : hr;
}

}  // namespace dshow
