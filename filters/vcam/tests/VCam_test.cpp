/*
 * Tests the camera's capture stream directly, without a graph: its offered and accepted types,
 * stream configuration and property set. It also covers sample filling from a shared frame block,
 * pacing without a writer, the sharpen and nearest-resize helpers, and the loopback device output.
 * Publisher plays the frame writer by writing the block and setting its named event. Samples hands
 * out buffers from a committed allocator. The Camera fixture builds one filter per test with the
 * main program reported running, so negotiation never starts the updater. Negotiate then Fill is
 * the order the tests follow: install a format, then pull one sample.
 */
#include "VCam.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFrames.h"
#include "FrameScaler.h"
#include "ShareMemoryServer.h"
#include "SharedFrameBlock.h"
#include "SystemStart.h"
#include "VcamTestSupport.h"
#include "com/ComPtr.h"
#include "dshow/Allocator.h"
#include "win32/Debug.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Sync.h"
#include "win32/Time.h"

using namespace vcamtest;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds elapsed since `t`, as a fractional value for timing bounds.
double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The writer's side of the block, as the video-source library keeps it.
class Publisher {
 public:
  // The event is manual-reset and starts unsignalled, so once a frame is published it stays
  // signalled for any later wait.
  Publisher() {
    EXPECT_TRUE(server_.Open());
    event_ = CreateEventW(nullptr, TRUE, FALSE, sharedframe::EventName().c_str());
  }
  ~Publisher() { CloseHandle(event_); }
  // The frame is written before the event is set, so a reader woken by the event finds the new
  // picture already in place.
  void Publish(const std::vector<BYTE>& frame) {
    server_.Write(frame.data(), static_cast<DWORD>(frame.size()));
    SetEvent(event_);
  }

 private:
  CShareMemoryServer server_;
  HANDLE event_ = nullptr;
};

// Samples from a real allocator, as the base classes hand them out.
class Samples {
 public:
  // Creates a real allocator with one buffer of `size` bytes, aligned to 1 with no prefix, and
  // commits it so GetBuffer can hand out samples.
  explicit Samples(long size) {
    HRESULT hr = S_OK;
    allocator_ = new CMemAllocator(L"samples", nullptr, &hr);
    allocator_->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES want{1, static_cast<LONG>(size), 1, 0}, got{};
    allocator_->SetProperties(&want, &got);
    allocator_->Commit();
  }
  // Decommit comes before the final release, matching the commit in the constructor.
  ~Samples() {
    allocator_->Decommit();
    allocator_->NonDelegatingRelease();
  }
  // Prefills the whole buffer with `fill`, so bytes the stream did not write show up in the
  // result.
  CComPtr<IMediaSample> Next(BYTE fill) {
    CComPtr<IMediaSample> sample;
    allocator_->GetBuffer(&sample, nullptr, nullptr, 0);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, fill, static_cast<size_t>(sample->GetSize()));
    return sample;
  }

 private:
  CMemAllocator* allocator_;
};

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main program is reported running, so any negotiation in these tests skips the updater
    // start.
    vcam::SetMainProcessCheckForTest([] { return true; });
    HRESULT hr = S_OK;
    filter_ = CVCam::CreateInstance(nullptr, &hr);
    filter_->NonDelegatingAddRef();
    // The stream is pin 0; the casts reach the stream's own methods as well as its interfaces.
    stream_ = static_cast<CCorvaneCaptureStream*>(static_cast<CVCam*>(filter_)->GetPin(0));
  }
  void TearDown() override {
    filter_->NonDelegatingRelease();
    vcam::SetMainProcessCheckForTest(nullptr);
  }
  // Installs a format through the stream configuration and negotiates it.
  void Negotiate(const CMediaType& type) {
    // A shallow copy that shares `type`'s format block. `type` keeps ownership, and SetFormat
    // takes a non-const pointer.
    AM_MEDIA_TYPE copy = type;
    ASSERT_EQ(stream_->SetFormat(&copy), S_OK);
    AM_MEDIA_TYPE* current = nullptr;
    // The installed type is read back and negotiated, because the stream may complete it, for
    // example an image size of 0.
    ASSERT_EQ(stream_->GetFormat(&current), S_OK);
    const CMediaType installed(*current);
    DeleteMediaType(current);
    ASSERT_EQ(stream_->CheckMediaType(&installed), S_OK);
  }
  // One sample of the current format, filled with `fill` before the stream fills it.
  std::vector<BYTE> Fill(BYTE fill = 0xEE, REFERENCE_TIME* start = nullptr,
                         REFERENCE_TIME* stop = nullptr) {
    // 1000000 bytes holds the largest picture, 640 x 480 RGB24 at 921600 bytes.
    Samples samples(1000000);
    CComPtr<IMediaSample> sample = samples.Next(fill);
    EXPECT_EQ(stream_->FillBuffer(sample), S_OK);
    REFERENCE_TIME a = 0, b = 0;
    sample->GetTime(&a, &b);
    if (start != nullptr) *start = a;
    if (stop != nullptr) *stop = b;
    // Every filled sample must be marked a sync point.
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Only the actual data length is returned, so the vector size shows how much the stream
    // reported filling.
    return std::vector<BYTE>(data, data + sample->GetActualDataLength());
  }

  CUnknown* filter_ = nullptr;
  CCorvaneCaptureStream* stream_ = nullptr;
};

TEST_F(Camera, OffersItsCurrentTypeFirstAndRgb24AtTheOutputSizeAfter) {
  CMediaType mt;
  // Index -1 is invalid, and index 9 is one past the nine positions 0 to 8 that all succeed.
  EXPECT_EQ(stream_->GetMediaType(-1, &mt), E_INVALIDARG);
  EXPECT_EQ(stream_->GetMediaType(9, &mt), VFW_S_NO_MORE_ITEMS);
  for (int position = 0; position <= 8; ++position) {
    // Before any SetFormat, every position offers the same default: 640 x 480 RGB24, 640 * 480 * 3
    // = 921600 bytes.
    ASSERT_EQ(stream_->GetMediaType(position, &mt), S_OK) << position;
    const VIDEOINFOHEADER* vih = VideoInfoOf(&mt);
    ASSERT_NE(vih, nullptr);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(vih->bmiHeader.biWidth, 640);
    EXPECT_EQ(vih->bmiHeader.biHeight, 480);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 921600u);
    EXPECT_EQ(mt.lSampleSize, 921600u);
    EXPECT_EQ(vih->AvgTimePerFrame, 666667);
  }
  // The pin is named after the filter and belongs to the capture category.
  PIN_INFO info{};
  stream_->QueryPinInfo(&info);
  EXPECT_STREQ(info.achName, L"Corvane Tembra");
  // QueryPinInfo returns a referenced filter pointer, which the caller must release.
  if (info.pFilter != nullptr) info.pFilter->Release();
}

TEST_F(Camera, CapabilitiesDescribeEachSizeOfTheTable) {
  int count = 0, size = 0;
  // Eight capabilities, each described by a 128-byte VIDEO_STREAM_CONFIG_CAPS.
  ASSERT_EQ(stream_->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(size, 128);
  const std::array<SIZE, 8> sizes = {{{80, 60},
                                      {160, 120},
                                      {176, 144},
                                      {240, 180},
                                      {320, 240},
                                      {352, 288},
                                      {480, 360},
                                      {640, 480}}};
  // Index 8, one past the table, still succeeds and describes 640 x 480.
  for (int i = 0; i <= 8; ++i) {
    const SIZE want = i < 8 ? sizes[static_cast<size_t>(i)] : SIZE{640, 480};
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    // The caps are prefilled with 0xCD, so a field the stream leaves unwritten cannot match by
    // chance.
    std::memset(&caps, 0xCD, sizeof caps);
    ASSERT_EQ(stream_->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK) << i;
    const BITMAPINFOHEADER* h = BitmapHeaderOf(mt);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biWidth, want.cx) << i;
    EXPECT_EQ(h->biHeight, want.cy) << i;
    // Every table width times 3 is a multiple of 4 (80 gives 240), so no row padding enters the
    // sample size.
    EXPECT_EQ(mt->lSampleSize, static_cast<ULONG>(want.cx * want.cy * 3)) << i;
    EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
    EXPECT_EQ(caps.MaxOutputSize.cx, want.cx);
    EXPECT_EQ(caps.MinOutputSize.cy, want.cy);
    EXPECT_EQ(caps.MinFrameInterval, 666667);
    DeleteMediaType(mt);
  }
}

TEST_F(Camera, SetFormatRefusesTypesItCouldNotFillSafely) {
  struct Case {
    const char* what;
    CMediaType type;
  };
  auto rgb = [](LONG w, LONG h) { return VideoType(MEDIASUBTYPE_RGB24, w, h); };
  // Each refused type is a different reason: a size past 32 bits, top-down rows, larger than 640 x
  // 480, below the smallest table size, odd I420 width, and an unsupported subtype.
  std::vector<Case> cases = {{"overflowing size", rgb(100000, 100000)},
                             {"top-down height", rgb(320, -240)},
                             {"larger than the block", rgb(1280, 720)},
                             {"smaller than the table", rgb(16, 16)},
                             {"odd I420", VideoType(MEDIASUBTYPE_I420, 321, 240)},
                             {"other subtype", VideoType(MEDIASUBTYPE_RGB32, 320, 240)}};
  CMediaType wrongSize = rgb(320, 240);
  // 1000 disagrees with the 320 * 240 * 3 = 230400 the header implies.
  reinterpret_cast<VIDEOINFOHEADER*>(wrongSize.Format())->bmiHeader.biSizeImage = 1000;
  cases.push_back({"image size that disagrees", wrongSize});
  CMediaType shortFormat = rgb(320, 240);
  // 40 bytes is shorter than a VIDEOINFOHEADER, so the header cannot be read whole.
  shortFormat.cbFormat = 40;
  cases.push_back({"format block too short", shortFormat});
  CMediaType otherFormat = rgb(320, 240);
  otherFormat.SetFormatType(&FORMAT_VideoInfo2);
  cases.push_back({"other format type", otherFormat});
  for (Case& c : cases) {
    EXPECT_EQ(stream_->SetFormat(&c.type), VFW_E_INVALIDMEDIATYPE) << c.what;
    AM_MEDIA_TYPE* current = nullptr;
    stream_->GetFormat(&current);
    // After each refusal the current format is still the 640-wide default, so a refused type
    // changes nothing.
    EXPECT_EQ(BitmapHeaderOf(current)->biWidth, 640) << c.what;
    DeleteMediaType(current);
  }
  // Accepted: an image size of 0 is completed, so the samples get room for the picture.
  CMediaType zero = VideoType(MEDIASUBTYPE_I420, 352, 288);
  reinterpret_cast<VIDEOINFOHEADER*>(zero.Format())->bmiHeader.biSizeImage = 0;
  // With size 0, the stream fills in 352 * 288 * 3 / 2 = 152064 bytes and keeps the I420 subtype.
  EXPECT_EQ(stream_->SetFormat(&zero), S_OK);
  AM_MEDIA_TYPE* current = nullptr;
  stream_->GetFormat(&current);
  EXPECT_EQ(BitmapHeaderOf(current)->biSizeImage, 352u * 288 * 3 / 2);
  EXPECT_EQ(current->subtype, MEDIASUBTYPE_I420);
  DeleteMediaType(current);
}

TEST_F(Camera, OnlyTheCurrentTypeIsAcceptedAndItsSizeIsRecorded) {
  const CMediaType other = VideoType(MEDIASUBTYPE_RGB24, 320, 240);
  // A type that is not current is refused until SetFormat installs it; negotiation then records
  // its width, height and mode.
  EXPECT_EQ(stream_->CheckMediaType(&other), E_INVALIDARG);
  Negotiate(other);
  EXPECT_EQ(stream_->OutputWidth(), 320);
  EXPECT_EQ(stream_->OutputHeight(), 240);
  EXPECT_EQ(stream_->Mode(), CCorvaneCaptureStream::OutputMode::kRgb24);
  Negotiate(VideoType(MEDIASUBTYPE_I420, 640, 480));
  EXPECT_EQ(stream_->OutputWidth(), 640);
  EXPECT_EQ(stream_->Mode(), CCorvaneCaptureStream::OutputMode::kI420);
  // The recorder's change: 640 x 480 at 666666 keeping the subtype.
  AM_MEDIA_TYPE* mt = nullptr;
  stream_->GetFormat(&mt);
  // A frame interval of 666666 differs by one from the offered 666667. The change is accepted and
  // keeps the I420 subtype.
  reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = 666666;
  EXPECT_EQ(stream_->SetFormat(mt), S_OK);
  DeleteMediaType(mt);
}

TEST_F(Camera, TheFormatChangesOnlyWhileTheFilterIsStopped) {
  CComPtr<IBaseFilter> filter;
  filter_->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  // Once paused, SetFormat is refused with VFW_E_NOT_STOPPED. The current 640-wide type still
  // negotiates, and the change works after Stop.
  ASSERT_TRUE(SUCCEEDED(filter->Pause()));
  CMediaType small = VideoType(MEDIASUBTYPE_RGB24, 320, 240);
  EXPECT_EQ(stream_->SetFormat(&small), VFW_E_NOT_STOPPED);
  CMediaType current;
  stream_->GetMediaType(0, &current);
  EXPECT_EQ(BitmapHeaderOf(&current)->biWidth, 640);
  EXPECT_EQ(stream_->CheckMediaType(&current), S_OK);
  EXPECT_EQ(stream_->OutputWidth(), 640);
  ASSERT_EQ(filter->Stop(), S_OK);
  Negotiate(small);
  EXPECT_EQ(stream_->OutputWidth(), 320);
}

TEST_F(Camera, AnswersThePinCategoryAndForwardsConfigurationFromTheFilter) {
  CComPtr<IKsPropertySet> props;
  ASSERT_EQ(
      filter_->NonDelegatingQueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)),
      S_OK);
  CComPtr<IAMStreamConfig> config;
  EXPECT_EQ(
      filter_->NonDelegatingQueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)),
      S_OK);
  // The filter hands out the stream itself as its stream configuration.
  EXPECT_EQ(config.get(), static_cast<IAMStreamConfig*>(stream_));
  GUID category{};
  DWORD returned = 0;
  struct Case {
    GUID set;
    DWORD id;
    void* data;
    DWORD length;
    DWORD* returned;
    HRESULT expected;
  };
  // Cases in order: a wrong set, a wrong id, a null buffer, an 8-byte buffer too small for a GUID,
  // and a proper 16-byte read. Only the last writes `returned` and `category`.
  const Case cases[] = {
      {PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, &category, 16, &returned,
       E_PROP_SET_UNSUPPORTED},
      {AMPROPSETID_Pin, 1, &category, 16, &returned, E_PROP_ID_UNSUPPORTED},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, E_POINTER},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &category, 8, &returned, E_UNEXPECTED},
      {AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &category, 16, &returned, S_OK}};
  for (const Case& c : cases)
    EXPECT_EQ(props->Get(c.set, c.id, nullptr, 0, c.data, c.length, c.returned), c.expected);
  EXPECT_EQ(returned, 16u);
  EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
  DWORD support = 0;
  EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
  // Only Get is supported; Set returns E_NOTIMPL.
  EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
  EXPECT_EQ(props->Set(AMPROPSETID_Pin, 0, nullptr, 0, nullptr, 0), E_NOTIMPL);
}

TEST_F(Camera, DeliversThePublishedPictureInEachSizeAndFormat) {
  const std::vector<BYTE> frame = QuadrantFrame();
  Publisher publisher;
  struct Case {
    GUID subtype;
    int width, height;
  };
  // Covers both subtypes at full size plus smaller RGB sizes on each side of 320, and a small I420
  // size.
  const Case cases[] = {{MEDIASUBTYPE_RGB24, 640, 480},
                        {MEDIASUBTYPE_I420, 640, 480},
                        {MEDIASUBTYPE_RGB24, 352, 288},
                        {MEDIASUBTYPE_RGB24, 320, 240},
                        {MEDIASUBTYPE_I420, 176, 144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.subtype == MEDIASUBTYPE_I420 ? " i420" : " rgb"));
    Negotiate(VideoType(c.subtype, c.width, c.height));
    // The frame is published before each Fill, so the sample is taken from the fresh picture.
    publisher.Publish(frame);
    const std::vector<BYTE> got = Fill();
    if (c.subtype == MEDIASUBTYPE_I420) {
      ASSERT_EQ(got.size(), static_cast<size_t>(c.width * c.height * 3 / 2));
      EXPECT_TRUE(ShowsQuadrantsI420(got, c.width, c.height));
      continue;
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(c.width * c.height * 3));
    if (c.width == 640) {
      // At 640 x 480 RGB24 the picture passes through byte for byte.
      EXPECT_EQ(got, frame);
      continue;
    }
    EXPECT_TRUE(ShowsQuadrants(got, c.width, c.height, 0));
    // The small size is sharpened after the bilinear scale; the larger is only scaled.
    std::vector<BYTE> scaled(got.size());
    FrameScaler scaler(ScalerPixels::kRgb24, ScalerPixels::kRgb24, ScalerFilter::kBilinear);
    ASSERT_TRUE(
        scaler.Scale(frame.data(), 640, 480, 1920, scaled.data(), c.width, c.height, c.width * 3));
    // Only 352 matches the plain bilinear scale exactly; 320 differs from it because it is also
    // sharpened.
    EXPECT_EQ(got == scaled, c.width > 320);
  }
}

TEST(CaptureFrames, SharpenWeighsTheFiveByFiveNeighbourhood) {
  // A 7 x 7 grey picture with one bright pixel in the middle.
  std::vector<BYTE> in(7 * 7 * 3, 50), out(7 * 8 * 3, 0);
  for (int c = 0; c < 3; ++c) in[(3 * 7 + 3) * 3 + c] = 100;
  // The output rows are 24 bytes, wider than the 21-byte input rows, so the destination stride is
  // exercised; `at` reads the green byte.
  SharpenFrame(in.data(), out.data(), 7, 7, 8 * 3);
  auto at = [&](int x, int y) { return out[static_cast<size_t>(y * 8 * 3 + x * 3 + 1)]; };
  EXPECT_EQ(at(3, 3), 142);  // (505 x 100 - 232 x 50) / 273
  EXPECT_EQ(at(2, 3), 45);   // (505 x 50 - 26 x 100 - 206 x 50) / 273
  EXPECT_EQ(at(1, 1), 50);   // border
  std::vector<BYTE> dark(7 * 7 * 3, 0);
  for (int c = 0; c < 3; ++c) dark[(3 * 7 + 3) * 3 + c] = 255;
  SharpenFrame(dark.data(), out.data(), 7, 7, 8 * 3);
  EXPECT_EQ(at(3, 3), 255);  // clipped
  EXPECT_EQ(at(3, 2), 0);    // negative, clipped
}

TEST(CaptureFrames, NearestResizeRoundsHalfColumnsUp) {
  // Each pixel of the block carries its column and row.
  std::vector<BYTE> block(640 * 480 * 3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      BYTE* p = &block[static_cast<size_t>((y * 640 + x) * 3)];
      p[0] = static_cast<BYTE>(x & 0xFF);
      p[1] = static_cast<BYTE>(x >> 8);
      p[2] = static_cast<BYTE>(y & 0xFF);
    }
  std::vector<BYTE> out(3 * 2 * 3);
  // No source size is passed; the block is read as 640 x 480.
  ResizeNearest(out.data(), 3, 2, block.data());
  auto column = [&](int i) {
    return out[static_cast<size_t>(i * 3)] | out[static_cast<size_t>(i * 3 + 1)] << 8;
  };
  EXPECT_EQ(column(0), 0);
  EXPECT_EQ(column(1), 320);  // 319.5 rounds to the next column
  EXPECT_EQ(column(2), 639);
  EXPECT_EQ(out[3 * 3 + 2], 479 & 0xFF);  // second row: the last source row
}

TEST_F(Camera, WithoutAWriterSamplesArePacedAndStampedByAWrappingTick) {
  // The 32-bit tick wraps during these samples.
  const auto origin = Clock::now();
  // The clock returns nanoseconds. `base` is (2^32 - 80) million ns, so a 32-bit millisecond count
  // of it sits 80 ms below its wrap and wraps during the samples.
  const std::uint64_t base = ((1ull << 32) - 80) * 1000000ull;
  win32::SetMonotonicClockForTest([origin, base] {
    return base +
           static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count());
  });
  // The thread hook runs before the first Fill, as the streaming thread would run it.
  ASSERT_EQ(stream_->OnThreadCreate(), S_OK);
  REFERENCE_TIME lastStop = 0;
  const auto begin = Clock::now();
  for (int i = 0; i < 4; ++i) {
    REFERENCE_TIME start = -1, stop = -1;
    Fill(0xEE, &start, &stop);
    // Stamps are contiguous: each sample starts where the previous one stopped, across the wrap.
    EXPECT_EQ(start, lastStop);
    EXPECT_GT(stop, start);
    EXPECT_LT(stop - start, 10000000);  // well under a second
    lastStop = stop;
  }
  win32::SetMonotonicClockForTest(nullptr);
  // Paced at about a frame period each, not back to back.
  EXPECT_GE(MsSince(begin), 4 * 60.0);
  // In 100 ns units, 600000 is 60 ms, so the stamps advance at least as far as the wall-clock
  // bound above.
  EXPECT_GE(lastStop, 4 * 600000);
}

TEST_F(Camera, AWriterThatStopsLeavesTheSampleAsItWasAfterTheWait) {
  std::string debug;
  std::mutex lock;
  // Debug output is collected under a lock so the stream's message can be searched afterwards.
  win32::SetDebugOutputSink([&](std::string_view text) {
    std::lock_guard<std::mutex> hold(lock);
    debug.append(text);
  });
  Publisher publisher;
  publisher.Publish(QuadrantFrame());
  // The first Fill returns the published picture unchanged.
  ASSERT_EQ(Fill(), QuadrantFrame());
  const auto begin = Clock::now();
  const std::vector<BYTE> stale = Fill(0x5A);
  // The second Fill has no new frame. It waits between 2.4 and 4 seconds, then leaves all 921600
  // prefilled bytes untouched and writes a debug line.
  EXPECT_GE(MsSince(begin), 2400.0);
  EXPECT_LT(MsSince(begin), 4000.0);
  EXPECT_EQ(stale, std::vector<BYTE>(921600, 0x5A));
  win32::SetDebugOutputSink(nullptr);
  EXPECT_NE(debug.find("sp_in_microsecond:cvcap_fb:"), std::string::npos) << debug;
}

TEST_F(Camera, FramesAlsoGoToTheNamedLoopbackDeviceAsYuv420) {
  const auto dir = testsupport::MakeTempDir("loopback");
  const auto device = dir / "video10";
  testsupport::WriteFile(device, "");
  // The settings file in the sandbox home names an existing empty file as the loopback device; it
  // is removed afterwards so later tests send no loopback output.
  const auto settings = testsupport::SandboxRoot() / "home/.config/CVtembra/CorvaneCapture.ini";
  testsupport::WriteFile(settings, "[loopback]\nDevice=" + device.string() + "\n");
  Negotiate(VideoType(MEDIASUBTYPE_RGB24, 320, 240));
  Publisher publisher;
  ASSERT_EQ(stream_->OnThreadCreate(), S_OK);
  for (int i = 0; i < 2; ++i) {
    publisher.Publish(QuadrantFrame());
    Fill();
  }
  ASSERT_EQ(stream_->OnThreadDestroy(), S_OK);
  std::filesystem::remove(settings);
  const std::string written = testsupport::ReadFile(device);
  // Two 320 x 240 frames are written as I420, 115200 bytes each, so the device grows to 230400
  // bytes.
  ASSERT_EQ(written.size(), 2u * 320 * 240 * 3 / 2);
  const std::vector<BYTE> last(written.end() - 320 * 240 * 3 / 2, written.end());
  EXPECT_TRUE(ShowsQuadrantsI420(last, 320, 240));
}

TEST(LoopbackOutput, OpensOnlyWhatExistsAndWritesWholePictures) {
  const auto dir = testsupport::MakeTempDir("v4l2");
  dshow::V4l2Output out;
  // Opening fails for a missing path without creating it, for a folder, and for the odd width 321.
  EXPECT_FALSE(out.Open(win32::FromPath(dir / "missing"), 320, 240));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_FALSE(out.Open(win32::FromPath(dir), 320, 240));  // a folder is no device
  testsupport::WriteFile(dir / "device", "");
  EXPECT_FALSE(out.Open(win32::FromPath(dir / "device"), 321, 240));
  ASSERT_TRUE(out.Open(win32::FromPath(dir / "device"), 320, 240));
  const std::vector<BYTE> picture(320 * 240 * 3 / 2, 7);
  // Write accepts only a whole picture: one byte short is refused and nothing of it reaches the
  // device.
  EXPECT_FALSE(out.Write(picture.data(), picture.size() - 1));
  EXPECT_TRUE(out.Write(picture.data(), picture.size()));
  out.Close();
  EXPECT_EQ(testsupport::ReadFile(dir / "device").size(), picture.size());
}

}  // namespace
