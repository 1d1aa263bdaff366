#pragma once
// Fixtures for the DirectShow tests: generated WAV and MP3 files, a window that counts the
// graph's notices, a PCM source on the source base and a receiver on the renderer base.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/ComPtr.h"
#include "dshow/Renderer.h"
#include "dshow/Source.h"
#include "testsupport/Sandbox.h"
#include "win32/Message.h"
#include "win32/Window.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace dshowtest {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A 16-bit PCM sine tone.
inline std::string WavBytes(double seconds, int rate = 44100, int channels = 2) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t data = frames * static_cast<uint32_t>(channels) * 2;
  std::string out;
  auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&out](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  out += "RIFF";
  put32(36 + data);
  out += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * channels * 2));
  put16(static_cast<uint16_t>(channels * 2));
  put16(16);
  out += "data";
  put32(data);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    for (int c = 0; c < channels; ++c) put16(static_cast<uint16_t>(s));
  }
  return out;
}

inline std::filesystem::path WriteWav(const std::filesystem::path& dir, const std::string& name,
                                      double seconds) {
  const auto path = dir / name;
  testsupport::WriteFile(path, WavBytes(seconds));
  return path;
}

// An MP3 sine tone, encoded with FFmpeg's MP3 encoder.
inline std::filesystem::path WriteMp3(const std::filesystem::path& dir, const std::string& name,
                                      double seconds, int rate = 44100) {
  const auto path = dir / name;
  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, "mp3", path.c_str());
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  EXPECT_NE(codec, nullptr);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_rate = rate;
  enc->sample_fmt = AV_SAMPLE_FMT_S16P;
  av_channel_layout_default(&enc->ch_layout, 2);
  enc->bit_rate = 128000;
  EXPECT_EQ(avcodec_open2(enc, codec, nullptr), 0);
  avcodec_parameters_from_context(stream->codecpar, enc);
  stream->time_base = AVRational{1, rate};
  avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE);
  EXPECT_EQ(avformat_write_header(out, nullptr), 0);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const int total = static_cast<int>(seconds * rate);
  auto drain = [&] {
    while (avcodec_receive_packet(enc, packet) == 0) {
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  for (int done = 0; done < total; done += enc->frame_size) {
    frame->nb_samples = enc->frame_size;
    frame->format = enc->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    av_frame_get_buffer(frame, 0);
    for (int c = 0; c < 2; ++c) {
      auto* s = reinterpret_cast<int16_t*>(frame->data[c]);
      for (int i = 0; i < frame->nb_samples; ++i)
        s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * (done + i) / rate));
    }
    frame->pts = done;
    avcodec_send_frame(enc, frame);
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(enc, nullptr);
  drain();
  av_write_trailer(out);
  avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  return path;
}

// A window that counts the messages it is posted.
class NoticeWindow {
 public:
  static constexpr UINT kMessage = WM_APP + 2135;
  NoticeWindow() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &NoticeWindow::Proc;
      wc.lpszClassName = L"DshowNoticeWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = CreateWindowExW(0, L"DshowNoticeWindow", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           nullptr, nullptr);
    Count() = 0;
  }
  ~NoticeWindow() { DestroyWindow(hwnd); }
  // Serves the queue for `ms` milliseconds.
  void Pump(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (Clock::now() < until) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
  HWND hwnd = nullptr;

 private:
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kMessage) ++Count();
    return DefWindowProcW(h, m, w, l);
  }
};

// Collects the events a graph queued within the time-out.
inline std::vector<long> DrainEvents(IMediaEventEx* events, long firstWaitMs) {
  std::vector<long> codes;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  long wait = firstWaitMs;
  while (events->GetEvent(&code, &p1, &p2, wait) == S_OK) {
    codes.push_back(code);
    events->FreeEventParams(code, p1, p2);
    wait = 0;
  }
  return codes;
}

inline CComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir) {
  CComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  for (;;) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK) return nullptr;
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == dir) return pin;
  }
}

inline CComPtr<IMoniker> FindDevice(REFCLSID category, const std::wstring& name) {
  CComPtr<ICreateDevEnum> devices;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                   reinterpret_cast<void**>(&devices));
  CComPtr<IEnumMoniker> list;
  if (devices->CreateClassEnumerator(category, &list, 0) != S_OK) return nullptr;
  for (;;) {
    CComPtr<IMoniker> m;
    if (list->Next(1, &m, nullptr) != S_OK) return nullptr;
    CComPtr<IPropertyBag> bag;
    m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT v;
    VariantInit(&v);
    if (bag != nullptr && SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && name == v.bstrVal) {
      VariantClear(&v);
      return m;
    }
    VariantClear(&v);
  }
}

inline CComPtr<IBaseFilter> SilentRenderer() {
  CComPtr<IMoniker> m = FindDevice(CLSID_AudioRendererCategory, L"DirectSound: Silent Output");
  CComPtr<IBaseFilter> filter;
  if (m != nullptr)
    m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

template <class T>
CComPtr<T> Query(IUnknown* object, REFIID iid) {
  CComPtr<T> out;
  object->QueryInterface(iid, reinterpret_cast<void**>(&out));
  return out;
}

}  // namespace dshowtest
