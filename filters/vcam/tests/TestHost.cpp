// A DirectShow host in its own process, as any program that opens the camera is.
//   vcam_test_host LIBRARY FORMAT SAMPLES OUT
// registers LIBRARY, finds "Corvane Tembra" among the video-input devices, sets FORMAT through
// the filter's stream configuration ("default", "rgb24:W:H" or "i420:W:H"), connects it to a
// renderer, runs until SAMPLES samples arrived (at most 15 s) and prints
//   "format <subtype> <width> <height>" then one "sample <start> <stop> <length>" per sample;
// the last sample's bytes go to OUT.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "dshow/Renderer.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace {

// One received sample: its stream times and a copy of its bytes, kept after the sample itself
// returns to the allocator.
struct Sample {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  std::vector<BYTE> bytes;
};

// Renderer that accepts any video type with a bitmap header. It stores copies of samples until
// `wanted` of them are held and wakes the waiting main thread on each one stored.
class Receiver final : public CBaseRenderer {
 public:
  Receiver() : CBaseRenderer(GUID_NULL, L"receiver", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    // Any subtype passes, so the camera's own current type decides what gets connected.
    return mt->majortype == MEDIATYPE_Video && BitmapHeaderOf(mt) != nullptr ? S_OK : E_FAIL;
  }
  // Returning S_OK tells the base renderer to draw at once instead of waiting for the sample's
  // stream time, so samples arrive as fast as the camera delivers them.
  HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    // The bytes are copied before the lock is taken, so the lock covers only the count check and
    // the push.
    Sample s;
    sample->GetTime(&s.start, &s.stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    s.bytes.assign(data, data + sample->GetActualDataLength());
    std::lock_guard<std::mutex> hold(lock);
    // One more may come between the wait's end and the stop; the run reports what it asked for.
    if (samples.size() >= wanted) return S_OK;
    samples.push_back(std::move(s));
    arrived.notify_all();
    return S_OK;
  }
  // Guards `samples` and `wanted`, which the streaming thread writes and the main thread reads.
  std::mutex lock;
  // Notified once per stored sample; the main thread waits on it with a predicate, so spurious
  // wakeups do no harm.
  std::condition_variable arrived;
  std::vector<Sample> samples;
  size_t wanted = 0;
};

// "rgb24:W:H" or "i420:W:H" over the camera's current type.
HRESULT SetFormat(IBaseFilter* camera, const std::string& format) {
  // Starts from the filter's current format and overwrites only size, subtype and image fields, so
  // others such as the frame interval carry over.
  CComPtr<IAMStreamConfig> config;
  camera->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
  if (config == nullptr) return E_NOINTERFACE;
  AM_MEDIA_TYPE* mt = nullptr;
  HRESULT hr = config->GetFormat(&mt);
  if (FAILED(hr)) return hr;
  int width = 0, height = 0;
  char kind[8] = {};
  // At most five lowercase letters or digits are read as the kind. Any kind other than "i420",
  // "rgb24" included, takes the RGB branch, which keeps the current subtype.
  if (std::sscanf(format.c_str(), "%5[a-z0-9]:%d:%d", kind, &width, &height) != 3) return E_FAIL;
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  if (std::string(kind) == "i420") {
    mt->subtype = MEDIASUBTYPE_I420;
    vih->bmiHeader.biBitCount = 12;
    vih->bmiHeader.biCompression = MakeFourcc('I', '4', '2', '0');
    // Example: i420:320:240 gives 320 * 240 * 3 / 2 = 115200 bytes.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3 / 2);
  } else {
    // RGB rows are padded to four bytes. For width 321: 963 + 3 = 966, masked to 964, times the
    // height. For width 320 the rows stay at 960, so 320 x 240 needs 230400 bytes.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
  }
  // The sample size is kept equal to the image size, so the camera's own size check sees an
  // agreeing type.
  mt->lSampleSize = vih->bmiHeader.biSizeImage;
  hr = config->SetFormat(mt);
  // The type came from GetFormat, which allocated it, so it must be freed here whether SetFormat
  // succeeded or not.
  DeleteMediaType(mt);
  return hr;
}

}  // namespace

// Each failure stage has its own exit code (2 to 8), so a calling test can tell where the host
// stopped.
int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string format = argv[2];
  // A non-numeric count becomes 0, which satisfies the wait at once.
  const auto wanted = static_cast<size_t>(std::atoi(argv[3]));
  CoInitialize(nullptr);
  HMODULE library = LoadLibraryW(win32::FromUtf8(argv[1]).c_str());
  using Entry = HRESULT (*)();
  auto reg = library != nullptr
                 ? reinterpret_cast<Entry>(GetProcAddress(library, "DllRegisterServer"))
                 : nullptr;
  // The host registers the library in its own process before looking for the device, since
  // enumeration reads the registration.
  if (reg == nullptr || FAILED(reg())) return 3;

  CComPtr<IMoniker> device =
      vcamtest::FindDevice(CLSID_VideoInputDeviceCategory, L"Corvane Tembra");
  CComPtr<IBaseFilter> camera;
  if (device != nullptr)
    device->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera));
  if (camera == nullptr) return 4;
  if (format != "default" && FAILED(SetFormat(camera, format))) return 5;
  CComPtr<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  // The receiver is AddRef'd to 1 first, so the AddRef from QueryInterface followed by this
  // Release leaves `sink` holding the only reference.
  auto* receiver = new Receiver;
  receiver->wanted = wanted;
  receiver->NonDelegatingAddRef();
  CComPtr<IBaseFilter> sink;
  receiver->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink));
  receiver->NonDelegatingRelease();
  graph->AddFilter(camera, L"Corvane Tembra");
  graph->AddFilter(sink, L"receiver");
  CComPtr<IPin> in = vcamtest::PinOf(sink, PINDIR_INPUT);
  // Connect negotiates between the pins; the type it settled on is read back from the input pin
  // and printed before running.
  if (FAILED(graph->Connect(vcamtest::PinOf(camera, PINDIR_OUTPUT), in))) return 6;
  AM_MEDIA_TYPE connected{};
  in->ConnectionMediaType(&connected);
  const BITMAPINFOHEADER* h = BitmapHeaderOf(&connected);
  // Any subtype other than I420 is printed as "rgb24"; a type without a bitmap header prints sizes
  // of 0.
  std::printf("format %s %ld %ld\n", connected.subtype == MEDIASUBTYPE_I420 ? "i420" : "rgb24",
              static_cast<long>(h ? h->biWidth : 0), static_cast<long>(h ? h->biHeight : 0));
  // ConnectionMediaType allocated the format block; FreeMediaType releases it while the struct
  // itself stays on the stack.
  FreeMediaType(connected);

  CComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (FAILED(control->Run())) return 7;
  {
    std::unique_lock<std::mutex> hold(receiver->lock);
    // Returns as soon as `wanted` samples are stored, or after 15 seconds with fewer.
    receiver->arrived.wait_for(hold, std::chrono::seconds(15),
                               [&] { return receiver->samples.size() >= wanted; });
  }
  // The graph is stopped before reporting. Any sample arriving after the wait is dropped by the
  // receiver's cap, so the printed list never exceeds `wanted`.
  control->Stop();
  std::lock_guard<std::mutex> hold(receiver->lock);
  for (const Sample& s : receiver->samples)
    std::printf("sample %lld %lld %zu\n", static_cast<long long>(s.start),
                static_cast<long long>(s.stop), s.bytes.size());
  // OUT is created only when at least one sample arrived.
  if (!receiver->samples.empty()) {
    std::ofstream out(argv[4], std::ios::binary);
    const auto& last = receiver->samples.back().bytes;
    out.write(reinterpret_cast<const char*>(last.data()),
              static_cast<std::streamsize>(last.size()));
  }
  // Output is flushed explicitly so a parent reading the pipe gets every line before the process
  // exits.
  std::fflush(stdout);
  // Fewer samples than asked (a timeout) yields 8 even though the received ones were printed.
  return receiver->samples.size() >= wanted ? 0 : 8;
}
