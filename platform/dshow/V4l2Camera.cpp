// Cameras of the machine through V4L2 (libv4l2, which adds converted formats for cameras with
// unusual ones). Each capture device node is listed among the video-input devices by its card
// name, with a "@device:pnp:" display name; the filter streams from memory-mapped buffers.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DeviceFilters.h"
#include "SystemFilters.h"
#include "V4l2Settings.h"
#include "VideoCaptureStream.h"
#include "win32/Error.h"
#include "win32/Strings.h"

namespace dshow {
namespace {

// V4l2Cameras tries only /dev/video0 through /dev/video63.
constexpr int kMaxNodes = 64;
// This is a request: the driver may grant another count, and OnThreadCreate maps whatever
// req.count comes back.
constexpr unsigned kBufferCount = 4;
// FillBuffer waits at most this long per poll, so it checks StopRequested again about ten times a
// second even while no frame arrives.
constexpr int kPollMs = 100;

struct PixelFormat {
  uint32_t v4l2;
  GUID subtype;
  WORD bits;
  DWORD compression;
};
// V4l2Format takes the first row whose subtype matches, so an MJPG subtype always maps back to
// V4L2_PIX_FMT_MJPEG and never to JPEG.
const PixelFormat kPixelFormats[] = {
    {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2, 16, MakeFourcc('Y', 'U', 'Y', '2')},
    {V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY, 16, MakeFourcc('U', 'Y', 'V', 'Y')},
    {V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG, 24, MakeFourcc('M', 'J', 'P', 'G')},
    {V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG, 24, MakeFourcc('M', 'J', 'P', 'G')},
    {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420, 12, MakeFourcc('I', '4', '2', '0')},
    {V4L2_PIX_FMT_NV12, MEDIASUBTYPE_NV12, 12, MakeFourcc('N', 'V', '1', '2')},
};

// The call is repeated only when a signal interrupts it (EINTR). Other failures return -1 with
// errno left set, which FillBuffer uses to tell EAGAIN apart.
int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = v4l2_ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

// Only index 0 of the frame intervals is read. A discrete interval of numerator/denominator
// seconds is scaled to REFERENCE_TIME units, so 1/30 s gives kUnitsPerSecond / 30.
REFERENCE_TIME FirstFrameTime(int fd, uint32_t pixel, uint32_t w, uint32_t h) {
  v4l2_frmivalenum ival{};
  ival.pixel_format = pixel;
  ival.width = w;
  ival.height = h;
  if (Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0 &&
      ival.type == V4L2_FRMIVAL_TYPE_DISCRETE && ival.discrete.denominator > 0)
    return static_cast<REFERENCE_TIME>(ival.discrete.numerator) * kUnitsPerSecond /
           ival.discrete.denominator;
  // A failed query, a stepwise interval or a zero denominator falls back to 30 frames per second.
  return kUnitsPerSecond / 30;
}

// Enumerates formats by index until VIDIOC_ENUM_FMT fails, skipping any pixel format not in
// kPixelFormats. For each kept format it enumerates frame sizes the same way: each discrete size
// gives one entry with its own frame time.
std::vector<VideoFormat> FormatsOf(int fd) {
  std::vector<VideoFormat> out;
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    const PixelFormat* pf = nullptr;
    for (const PixelFormat& p : kPixelFormats)
      if (p.v4l2 == desc.pixelformat) pf = &p;
    if (pf == nullptr) continue;
    for (uint32_t j = 0;; ++j) {
      v4l2_frmsizeenum size{};
      size.index = j;
      size.pixel_format = desc.pixelformat;
      if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        const auto w = size.discrete.width, h = size.discrete.height;
        out.push_back({pf->subtype, pf->bits, pf->compression, static_cast<LONG>(w),
                       static_cast<LONG>(h), FirstFrameTime(fd, desc.pixelformat, w, h)});
      } else {
        // A range: its largest size and, when it fits, 640 x 480.
        const auto& s = size.stepwise;
        out.push_back({pf->subtype, pf->bits, pf->compression, static_cast<LONG>(s.max_width),
                       static_cast<LONG>(s.max_height), kUnitsPerSecond / 30});
        if (s.min_width <= 640 && s.max_width >= 640 && s.min_height <= 480 && s.max_height >= 480)
          out.push_back({pf->subtype, pf->bits, pf->compression, 640, 480, kUnitsPerSecond / 30});
        // A stepwise or continuous range is reported once, at index 0, so the size enumeration
        // ends here.
        break;
      }
    }
  }
  // The usual 640 x 480 first, so a connection that asks for nothing gets it.
  std::stable_partition(out.begin(), out.end(),
                        [](const VideoFormat& f) { return f.width == 640 && f.height == 480; });
  return out;
}

// A subtype missing from the table gives 0, which is then passed to VIDIOC_S_FMT as the pixel
// format.
uint32_t V4l2Format(const GUID& subtype) {
  for (const PixelFormat& p : kPixelFormats)
    if (p.subtype == subtype) return p.v4l2;
  return 0;
}

class V4l2Stream final : public VideoCaptureStream {
 public:
  V4l2Stream(HRESULT* result, CSource* filter, std::string path, std::vector<VideoFormat> formats)
      : VideoCaptureStream(result, filter, std::move(formats)), path_(std::move(path)) {}

  // The order is fixed: set the format, then the rate, request the buffers, map and queue each
  // one, and only then STREAMON. Every failure after the open goes through Fail, so a half-built
  // stream leaves nothing mapped or open.
  HRESULT OnThreadCreate() override {
    REFERENCE_TIME frameTime = 0;
    const VideoFormat* f = Current(&frameTime);
    if (f == nullptr) return E_UNEXPECTED;
    // O_NONBLOCK makes VIDIOC_DQBUF return EAGAIN instead of waiting, and FillBuffer waits in poll
    // instead.
    fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(f->width);
    fmt.fmt.pix.height = static_cast<uint32_t>(f->height);
    fmt.fmt.pix.pixelformat = V4l2Format(f->subtype);
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver may adjust the requested size. A different size would not match the connection's
    // media type, so that counts as failure.
    if (Ioctl(fd_, VIDIOC_S_FMT, &fmt) != 0 ||
        fmt.fmt.pix.width != static_cast<uint32_t>(f->width) ||
        fmt.fmt.pix.height != static_cast<uint32_t>(f->height))
      return Fail();
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The rate is given as frameTime over kUnitsPerSecond seconds, so a frame time of
    // kUnitsPerSecond / 30 asks for 30 frames per second.
    parm.parm.capture.timeperframe = {static_cast<uint32_t>(frameTime), kUnitsPerSecond};
    Ioctl(fd_, VIDIOC_S_PARM, &parm);  // a camera may keep its own rate
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant fewer than kBufferCount buffers; a count of zero leaves nothing to
    // stream into.
    if (Ioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return Fail();
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (Ioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return Fail();
      void* at =
          v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
      if (at == MAP_FAILED) return Fail();
      // The mapping is recorded before VIDIOC_QBUF, so Close unmaps it even if queueing then
      // fails.
      maps_.push_back({at, buf.length});
      if (Ioctl(fd_, VIDIOC_QBUF, &buf) != 0) return Fail();
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) != 0) return Fail();
    // Sample timestamps count from this moment.
    started_ = std::chrono::steady_clock::now();
    frameTime_ = frameTime;
    return S_OK;
  }

  HRESULT OnThreadDestroy() override {
    Close();
    return S_OK;
  }

  // Loops until it copies one complete frame into the sample or a stop is requested. Every
  // dequeued buffer is queued again on both paths, so the driver keeps all its buffers.
  HRESULT FillBuffer(IMediaSample* sample) override {
    const VideoFormat* f = Current(nullptr);
    for (;;) {
      if (StopRequested()) return S_FALSE;
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, kPollMs);
      if (ready < 0 && errno != EINTR) return E_FAIL;
      // A timeout, or a poll interrupted by a signal, goes back to check for a stop.
      if (ready <= 0) continue;
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      if (Ioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
        if (errno == EAGAIN) continue;
        return E_FAIL;  // the camera went away
      }
      const long used = static_cast<long>(buf.bytesused);
      // MJPG frames vary in length, so any length is accepted. For other formats the frame must
      // fill ImageSize of the current format.
      const bool whole =
          f->subtype == MEDIASUBTYPE_MJPG || used >= static_cast<long>(ImageSize(*f));
      // A picture shorter than its format (a dropped or cut frame) is skipped.
      if (buf.index < maps_.size() && whole && used <= sample->GetSize()) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, maps_[buf.index].at, static_cast<size_t>(used));
        sample->SetActualDataLength(used);
        const auto elapsed = std::chrono::steady_clock::now() - started_;
        // The steady-clock time since STREAMON, in 100-ns units: 0.5 s is 500,000,000 ns / 100 =
        // 5,000,000.
        REFERENCE_TIME start =
            std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
        REFERENCE_TIME stop = start + frameTime_;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        // The buffer is queued again only after the copy, because the driver may overwrite it as
        // soon as it has it back.
        Ioctl(fd_, VIDIOC_QBUF, &buf);
        return S_OK;
      }
      Ioctl(fd_, VIDIOC_QBUF, &buf);
    }
  }

 private:
  struct Map {
    void* at;
    size_t length;
  };

  // Closes the stream and returns E_FAIL, which lets each failure in OnThreadCreate tear down in
  // one step.
  HRESULT Fail() {
    Close();
    return E_FAIL;
  }

  // Does nothing once fd_ is -1, so Fail and OnThreadDestroy may both call it. Streaming is turned
  // off before the buffers are unmapped.
  void Close() {
    if (fd_ < 0) return;
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const Map& m : maps_) v4l2_munmap(m.at, m.length);
    maps_.clear();
    v4l2_close(fd_);
    fd_ = -1;
  }

  std::string path_;
  int fd_ = -1;
  std::vector<Map> maps_;
  std::chrono::steady_clock::time_point started_;
  // This is the sample duration, replaced in OnThreadCreate by the frame time of the chosen
  // format.
  REFERENCE_TIME frameTime_ = kUnitsPerSecond / 30;
};

class V4l2Camera final : public CameraFilter {
 public:
  V4l2Camera(const std::wstring& name, const std::string& path, std::vector<VideoFormat> formats,
             HRESULT* result)
      : CameraFilter(name.c_str(), CLSID_V4l2Camera, result), path_(path) {
    new V4l2Stream(result, this, path, std::move(formats));  // the filter owns its streams
  }
  // Closes the control descriptor that Settings opened; it stays -1 if Settings never opened one.
  ~V4l2Camera() override {
    if (controlFd_ >= 0) v4l2_close(controlFd_);
  }

 protected:
  // Controls go through a descriptor of their own: the driver applies them while another one
  // streams.
  CameraSettings* Settings() override {
    // The descriptor is opened on the first call and reused after that. If the open fails, the
    // method returns nullptr and the next call tries again.
    if (settings_ == nullptr) {
      controlFd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
      if (controlFd_ < 0) return nullptr;
      // The lambda captures the descriptor number by value, so V4l2Settings issues every control
      // ioctl on controlFd_.
      const int fd = controlFd_;
      settings_ = std::make_unique<V4l2Settings>(
          [fd](unsigned long request, void* arg) { return Ioctl(fd, request, arg); });
    }
    return settings_.get();
  }

 private:
  std::string path_;
  int controlFd_ = -1;
  std::unique_ptr<V4l2Settings> settings_;
};

}  // namespace

// Opens each candidate node, keeps those that can both capture and stream and offer at least one
// known format, and closes the descriptor again. The filter later reopens the node by its path.
std::vector<CameraNode> V4l2Cameras() {
  std::vector<CameraNode> out;
  for (int i = 0; i < kMaxNodes; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    const int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    v4l2_capability caps{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
      const uint32_t have =
          (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
      if ((have & V4L2_CAP_VIDEO_CAPTURE) && (have & V4L2_CAP_STREAMING)) {
        std::vector<VideoFormat> formats = FormatsOf(fd);
        if (!formats.empty()) {
          CameraNode node;
          node.name = win32::FromUtf8(reinterpret_cast<const char*>(caps.card));
          node.path = path;
          // For /dev/video0 this gives \\?\v4l2#, then the bus_info text, then #/dev/video0.
          node.devicePath = L"\\\\?\\v4l2#" +
                            win32::FromUtf8(reinterpret_cast<const char*>(caps.bus_info)) + L"#" +
                            win32::FromUtf8(path);
          node.formats = std::move(formats);
          out.push_back(std::move(node));
        }
      }
    }
    v4l2_close(fd);
  }
  return out;
}

// Builds the filter for one node listed by V4l2Cameras.
HRESULT CreateV4l2Camera(const CameraNode& node, IBaseFilter** filter) {
  if (filter == nullptr) return E_POINTER;
  *filter = nullptr;
  HRESULT made = S_OK;
  const HRESULT hr = CreateObject<V4l2Camera>(IID_IBaseFilter, reinterpret_cast<void**>(filter),
                                              node.name, node.path, node.formats, &made);
  // A failure reported by the constructor through made takes precedence over CreateObject's own
  // result.
  return FAILED(made) ? made : hr;
}

}  // namespace dshow
