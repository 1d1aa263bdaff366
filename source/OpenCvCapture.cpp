#include "OpenCvCapture.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "BaseSource.h"
#include "FramePacer.h"
#include "FrameScaler.h"
#include "OpenCvDevice.h"
#include "RenderFilter.h"
#include "tools/Tools.h"
#include "win32/Process.h"

namespace {

constexpr auto kStopWait = std::chrono::milliseconds(10000);

std::mutex g_testFileLock;
std::string g_testFile;

// The OpenCV module's entry points; all null when it cannot be loaded.
struct OpenCvModule {
  OpenCvOpenFn open = nullptr;
  OpenCvReadFn read = nullptr;
  OpenCvRewindFn rewind = nullptr;
  OpenCvCloseFn close = nullptr;
};

// Loaded once, from beside the code that holds this function, and kept.
const OpenCvModule& Module() {
  static const OpenCvModule module = [] {
    OpenCvModule m;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Module), &info) == 0 || info.dli_fname == nullptr) return m;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "libCvtbOpenCv.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      Log(LOG_ERROR, "OpenCV module not loaded: %s", dlerror());
      return m;
    }
    m.open = reinterpret_cast<OpenCvOpenFn>(dlsym(handle, "CvtbOpenCvOpen"));
    m.read = reinterpret_cast<OpenCvReadFn>(dlsym(handle, "CvtbOpenCvRead"));
    m.rewind = reinterpret_cast<OpenCvRewindFn>(dlsym(handle, "CvtbOpenCvRewind"));
    m.close = reinterpret_cast<OpenCvCloseFn>(dlsym(handle, "CvtbOpenCvClose"));
    if (m.open == nullptr || m.read == nullptr || m.rewind == nullptr || m.close == nullptr)
      m = OpenCvModule{};
    return m;
  }();
  return module;
}

}  // namespace

struct OpenCvCapture::Run {
  Run() : pacer(15), scaler(ScalerPixels::kRgb24, ScalerPixels::kBgra, ScalerFilter::kBilinear) {}

  void* device = nullptr;  // the module's, closed by the capture thread
  std::atomic<bool> stopRequested{false};
  FramePacer pacer;
  FrameScaler scaler;
  std::mutex lock;  // the camera frame
  std::vector<std::uint8_t> fit;
  std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(kCamFrameBytes, 0);
  int fitWidth = 0;
  int fitHeight = 0;
  bool haveFrame = false;
  std::mutex doneLock;
  std::condition_variable doneChanged;
  bool done = false;
};

void OpenCvCapture::SetSourceFileForTests(const std::string& path) {
  std::lock_guard<std::mutex> hold(g_testFileLock);
  g_testFile = path;
}

OpenCvCapture::OpenCvCapture() = default;

OpenCvCapture::~OpenCvCapture() { Stop(); }

void OpenCvCapture::SetParams(int deviceIndex, int width, int height, int fps) {
  deviceIndex_ = deviceIndex;
  width_ = width;
  height_ = height;
  fps_ = fps;
}

bool OpenCvCapture::Start() {
  Stop();
  auto run = std::make_shared<Run>();
  std::string file;
  {
    std::lock_guard<std::mutex> hold(g_testFileLock);
    file = g_testFile;
  }
  const OpenCvModule& module = Module();
  if (module.open == nullptr) return false;
  run->device = module.open(deviceIndex_, file.c_str(), width_, height_);
  if (run->device == nullptr) return false;
  // The capture runs on the lowest processor the process may use, as does the whole process
  // while it runs.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    previousMask_ = process;
    SetProcessAffinityMask(GetCurrentProcess(), process & (~process + 1));
  }
  run->pacer.Reset();
  run_ = run;
  thread_ = std::thread(&OpenCvCapture::Loop, run);
  running_ = true;
  return true;
}

void OpenCvCapture::Loop(std::shared_ptr<Run> run) {
  const OpenCvModule& module = Module();
  OpenCvPicture picture{};
  while (!run->stopRequested) {
    if (module.read(run->device, &picture) == 0) {
      // A device may hiccup (and a test's file ends, so it starts over): try again shortly
      // rather than spin.
      module.rewind(run->device);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const bool take = run->pacer.Tick();
    if (run->pacer.WindowClosed())
      Log(run->pacer.MeasuredRate() <= 10 ? LOG_WARNING : LOG_TRACE,
          "OpenCV DoSample, fps=%.2lf, skip=%.2lf, load=%lf", run->pacer.MeasuredRate(),
          run->pacer.SkipRate(), run->pacer.Load());
    if (!take) continue;
    std::lock_guard<std::mutex> hold(run->lock);
    // Fitted from the picture's real size: a device may not give the size it was asked for.
    int fw = 0, fh = 0;
    FitSize(picture.cols, picture.rows, &fw, &fh);
    if (fw != run->fitWidth || fh != run->fitHeight) {
      run->fitWidth = fw;
      run->fitHeight = fh;
      run->fit.assign(static_cast<size_t>(fw) * fh * 4, 0);
    }
    // Blue-green-red read as red-green-blue and written as blue-green-red-alpha gives red first.
    if (!run->scaler.Scale(picture.data, picture.cols, picture.rows, static_cast<int>(picture.step),
                           run->fit.data(), fw, fh, fw * 4))
      continue;
    Letterbox(run->fit.data(), fw, fh, 4, true, run->frame.data(), 640, 480);
    run->haveFrame = true;
  }
  module.close(run->device);
  run->device = nullptr;
  std::lock_guard<std::mutex> hold(run->doneLock);
  run->done = true;
  run->doneChanged.notify_all();
}

void OpenCvCapture::Stop() {
  if (!running_) return;
  running_ = false;
  run_->stopRequested = true;
  bool ended;
  {
    std::unique_lock<std::mutex> hold(run_->doneLock);
    ended = run_->doneChanged.wait_for(hold, kStopWait, [&] { return run_->done; });
  }
  if (ended) {
    thread_.join();
  } else {
    Log(LOG_ERROR, "OpenCV capture thread did not stop in time");
    thread_.detach();  // it keeps what it uses until it ends
  }
  run_.reset();
  // The system's mask again; where the process may not use all of it, the mask it had.
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      !SetProcessAffinityMask(GetCurrentProcess(), system) && previousMask_ != 0)
    SetProcessAffinityMask(GetCurrentProcess(), previousMask_);
}

bool OpenCvCapture::CopyFrame(std::uint8_t* out) {
  if (run_ == nullptr) return false;
  std::lock_guard<std::mutex> hold(run_->lock);
  if (!run_->haveFrame) return false;
  std::memcpy(out, run_->frame.data(), kCamFrameBytes);
  return true;
}
