#include "EnginePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "MediaReader.h"
#include "StreamSources.h"
#include "dsound/PcmStream.h"
#include "dsound/SoundDevices.h"

namespace vlplayer {

EventThread::EventThread() : thread_([this] { Run(); }) {}

EventThread::~EventThread() { Finish(); }

void EventThread::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (quit_) return;
    calls_.push_back(std::move(call));
  }
  // Told after the lock is let go: woken under it, the thread would wake once more for it.
  wake_.notify_one();
}

void EventThread::Finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void EventThread::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return quit_ || !calls_.empty(); });
    if (calls_.empty()) return;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    hold.unlock();
    call();
    hold.lock();
  }
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlockFrames = 1024;
// Decoding runs ahead by this many blocks at a time: one longer burst costs less than many
// short ones that each start with a cold decoder.
constexpr size_t kDecodeAheadBlocks = 8;
// The device queues this much and wakes the playback thread when half of it is free: about ten
// wakes a second instead of twenty. No change waits behind the queue: volume is applied as the
// device plays, and a flush or a seek drops what it holds.
constexpr int kOutputBufferMs = 200;
// A position at every wake of the playback thread (half the buffer in whole blocks, 93 ms at
// 44.1 kHz), never two within this.
constexpr auto kPositionEvery = std::chrono::milliseconds(75);
// Room the DSP set may fill beyond the block (a pitch change releases held frames).
constexpr int kOutSlackBytes = 8192;

int64_t To100ns(int64_t frames, int rate) { return frames * 10000000 / rate; }

}  // namespace

// One opened song and its playback thread.
class Session {
 public:
  using SourceFactory = std::function<std::unique_ptr<ByteSource>(const std::atomic<bool>*)>;

  Session(EnginePlayer* owner, int playId, const SourceFactory& make)
      : owner_(owner), playId_(playId), source_(make(&stop_)) {}

  ~Session() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
      if (out_) out_->Abort();
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (opened_ && !ended_) {
      const int id = playId_;
      owner_->Emit([id](IPlaybackEventSink* s) { s->OnStopped(id); });
    }
  }

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }

  void Play() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!playing_) {
      playing_ = true;
      wake_.notify_all();
      return;
    }
    if (!paused_) return;
    paused_ = false;
    if (!out_) return;  // not started yet: the start says "playing"
    out_->SetPaused(false);
    Emit(&IPlaybackEventSink::OnResumed);
  }

  // Events are said under the lock: the playback thread tells positions under it too, so none
  // comes between a pause and its resume.
  void Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!playing_ || paused_) return;
    paused_ = true;
    if (!out_) return;  // not started yet: the start says it
    out_->SetPaused(true);
    Emit(&IPlaybackEventSink::OnPaused);
  }

  void Seek(int64_t position) {
    std::lock_guard<std::mutex> hold(lock_);
    seekTo_ = std::max<int64_t>(0, position);
    if (out_) out_->Abort();  // wakes the writer; the thread reopens the device
  }

  void SetVolume(int percent) {
    std::lock_guard<std::mutex> hold(lock_);
    if (out_) out_->SetVolume(percent);
  }

  // Drops what the device holds (a changed DSP setting or device is heard at once).
  void Reopen() {
    std::lock_guard<std::mutex> hold(lock_);
    reopen_ = true;
    if (out_) out_->Abort();
  }

 private:
  void Emit(void (IPlaybackEventSink::*slot)(int)) {
    const int id = playId_;
    owner_->Emit([id, slot](IPlaybackEventSink* s) { (s->*slot)(id); });
  }
  void EmitPosition(int64_t frames, int rate) {
    const int id = playId_;
    const int64_t at = To100ns(frames, rate);
    owner_->Emit([id, at](IPlaybackEventSink* s) { s->OnPosition(id, at); });
  }

  bool OpenOutput(const dsound::PcmFormat& format) {
    dsound::SoundDevice device;
    if (!dsound::FindRenderDevice(owner_->OutputDevice(), &device))
      device = dsound::DefaultRenderDevice();
    std::unique_ptr<dsound::PcmOutput> out =
        dsound::OpenPcmOutput(device, format, nullptr, kOutputBufferMs);
    if (!out)  // the silent device
      out = dsound::OpenPcmOutput(dsound::RenderDevices().back(), format, nullptr, kOutputBufferMs);
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_ || !out) return false;
    if (paused_) out->SetPaused(true);
    out->SetVolume(owner_->Loudness());
    out_ = std::move(out);
    return true;
  }

  void Run();

  EnginePlayer* const owner_;
  const int playId_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<ByteSource> source_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool playing_ = false;  // Play was called
  bool paused_ = false;
  int64_t seekTo_ = -1;
  bool reopen_ = false;
  std::unique_ptr<dsound::PcmOutput> out_;  // replaced only by the playback thread
  std::atomic<bool> opened_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

void Session::Run() {
  MediaReader reader;
  if (!reader.Open(source_.get(), nullptr)) {
    if (!stop_) Emit(&IPlaybackEventSink::OnUnrecognizedMedia);
    return;
  }
  opened_ = true;
  const int id = playId_;
  const int64_t duration = reader.Duration();
  Emit(&IPlaybackEventSink::OnOpened);
  owner_->Emit([id, duration](IPlaybackEventSink* s) { s->OnMediaInfo(id, duration); });
  {
    std::unique_lock<std::mutex> hold(lock_);
    wake_.wait(hold, [this] { return stop_ || playing_; });
  }
  const int rate = reader.SampleRate();
  const int channels = reader.Channels();
  const dsound::PcmFormat format{rate, channels, 16};
  if (!OpenOutput(format)) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Emit(&IPlaybackEventSink::OnResumed);
    if (paused_) Emit(&IPlaybackEventSink::OnPaused);  // paused before it could start
  }

  const size_t blockSamples = static_cast<size_t>(kBlockFrames) * channels;
  std::vector<int16_t> pcm;  // decoded, not yet played
  size_t used = 0;
  bool more = true;
  std::vector<int16_t> in(blockSamples);
  std::vector<uint8_t> out(blockSamples * 2 * 2 + kOutSlackBytes);
  int64_t base = 0;     // song frame of the first frame given to the current device stream
  int64_t written = 0;  // song frames given to it since
  Clock::time_point nextPosition = Clock::now();

  while (!stop_) {
    int64_t seekTo;
    bool reopen;
    {
      std::lock_guard<std::mutex> hold(lock_);
      seekTo = std::exchange(seekTo_, -1);
      reopen = std::exchange(reopen_, false);
    }
    if (seekTo >= 0 || reopen) {
      if (duration > 0) seekTo = std::min(seekTo, duration);  // past the end is the end
      if (seekTo >= 0 && reader.SeekTo(seekTo)) {
        pcm.clear();
        used = 0;
        more = true;
        base = seekTo * rate / 10000000;
      } else {
        // What the device dropped is skipped: the DSP set has handed it on (to the recording)
        // already.
        base += written;
      }
      written = 0;
      if (!OpenOutput(format)) break;
      EmitPosition(base, rate);
      nextPosition = Clock::now() + kPositionEvery;
    }
    dsound::PcmOutput* device = out_.get();

    if (more && pcm.size() - used < blockSamples) {
      if (used > 0) {
        pcm.erase(pcm.begin(), pcm.begin() + static_cast<ptrdiff_t>(used));
        used = 0;
      }
      while (more && pcm.size() < kDecodeAheadBlocks * blockSamples) more = reader.Next(pcm);
    }
    const size_t samples = std::min(blockSamples, pcm.size() - used);
    if (samples == 0) {
      device->Drain();
      std::unique_lock<std::mutex> hold(lock_);
      if (stop_ || seekTo_ >= 0 || reopen_) continue;
      if (paused_) {  // the end is not reached while the rest waits behind a pause
        wake_.wait_for(hold, std::chrono::milliseconds(100));
        continue;
      }
      EmitPosition(base + device->FramesPlayed(), rate);
      ended_ = true;
      Emit(&IPlaybackEventSink::OnEnded);
      return;
    }

    std::memcpy(in.data(), pcm.data() + used, samples * sizeof(int16_t));
    used += samples;
    written += static_cast<int64_t>(samples) / channels;
    int16_t* sound = in.data();
    int playBytes = static_cast<int>(samples * sizeof(int16_t));
    if (IExternalDSPSet* dsp = owner_->TakeDspSet()) {
      int outBytes = static_cast<int>(out.size());
      dsp->Process(in.data(), playBytes, out.data(), &outBytes, rate, channels, 16, 0);
      dsp->Release();
      if (outBytes >= 0 && outBytes <= static_cast<int>(out.size())) {
        sound = reinterpret_cast<int16_t*>(out.data());
        playBytes = outBytes - outBytes % (2 * channels);
      }
    }
    if (playBytes > 0 && !device->Write(sound, static_cast<size_t>(playBytes))) continue;
    if (const Clock::time_point now = Clock::now(); now >= nextPosition) {
      std::lock_guard<std::mutex> hold(lock_);
      if (paused_) continue;  // the clock holds: nothing to tell until the resume
      EmitPosition(base + device->FramesPlayed(), rate);
      nextPosition = now + kPositionEvery;  // a pause does not leave a burst of them behind
    }
  }
}

EnginePlayer::EnginePlayer(IPlaybackEventSink* sink)
    : sink_(sink), device_(dsound::kDefaultDirectSoundDevice) {
  sink_->AddRef();
}

EnginePlayer::~EnginePlayer() {
  session_.reset();
  events_.Finish();  // the sink hears everything that was said before it is let go
  if (dsp_) dsp_->Release();
  sink_->Release();
}

HRESULT EnginePlayer::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown)
    *object = static_cast<IEnginePlayer*>(this);
  else if (iid == IID_IEngineDspHost)
    *object = static_cast<IEngineDspHost*>(this);
  else if (iid == IID_IEngineDeviceControl)
    *object = static_cast<IEngineDeviceControl*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG EnginePlayer::AddRef() { return ++refs_; }

ULONG EnginePlayer::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT EnginePlayer::Open(std::unique_ptr<Session> session) {
  session_.reset();
  session_ = std::move(session);
  session_->Start();
  return S_OK;
}

HRESULT EnginePlayer::OpenStream(ILegacyP2PStream* stream, int playId, int) {
  if (!stream) return E_POINTER;
  const int id = playId;
  BufferingReport report;
  report.progress = [this, id](int64_t percent) {
    Emit([id, percent](IPlaybackEventSink* s) { s->OnBufferingProgress(id, percent); });
  };
  report.done = [this, id] { Emit([id](IPlaybackEventSink* s) { s->OnBufferingDone(id); }); };
  session_.reset();
  return Open(std::make_unique<Session>(this, playId, [&](const std::atomic<bool>* stop) {
    return SourceOver(stream, stop, report);
  }));
}

HRESULT EnginePlayer::OpenSource(ISourceStream* stream, int playId, int) {
  if (!stream) return E_POINTER;
  session_.reset();
  return Open(std::make_unique<Session>(
      this, playId, [&](const std::atomic<bool>*) { return SourceOver(stream); }));
}

HRESULT EnginePlayer::Play() {
  if (!session_) return S_FALSE;
  session_->Play();
  return S_OK;
}

HRESULT EnginePlayer::Pause() {
  if (!session_) return S_FALSE;
  session_->Pause();
  return S_OK;
}

HRESULT EnginePlayer::Stop() {
  session_.reset();
  return S_OK;
}

HRESULT EnginePlayer::Seek(int64_t position) {
  if (!session_) return S_FALSE;
  session_->Seek(position);
  return S_OK;
}

HRESULT EnginePlayer::SetVolume(int volume) {
  volume_ = volume;
  if (session_) session_->SetVolume(Loudness());
  return S_OK;
}

HRESULT EnginePlayer::SetMute(bool mute) {
  mute_ = mute;
  if (session_) session_->SetVolume(Loudness());
  return S_OK;
}

bool EnginePlayer::GetMute() { return mute_; }

HRESULT EnginePlayer::DropBuffered() {
  if (session_) session_->Reopen();
  return S_OK;
}

HRESULT EnginePlayer::SetExternalDSPSet(IExternalDSPSet* set) {
  if (set) set->AddRef();
  IExternalDSPSet* old;
  {
    std::lock_guard<std::mutex> hold(lock_);
    old = std::exchange(dsp_, set);
  }
  if (old) old->Release();
  return S_OK;
}

HRESULT EnginePlayer::EnumOutputDevices(IPassDevices* receiver) {
  if (!receiver) return E_POINTER;
  for (const std::wstring& name : dsound::RendererNames()) receiver->AddDevice(name.c_str());
  return S_OK;
}

HRESULT EnginePlayer::SelectOutputDevice(const wchar_t* name) {
  if (!name) return E_POINTER;
  const std::vector<std::wstring> names = dsound::RendererNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> hold(lock_);
    device_ = name;
  }
  if (session_) session_->Reopen();
  return S_OK;
}

void EnginePlayer::Emit(std::function<void(IPlaybackEventSink*)> event) {
  IPlaybackEventSink* sink = sink_;
  events_.Post([sink, event = std::move(event)] { event(sink); });
}

IExternalDSPSet* EnginePlayer::TakeDspSet() {
  std::lock_guard<std::mutex> hold(lock_);
  if (dsp_) dsp_->AddRef();
  return dsp_;
}

std::wstring EnginePlayer::OutputDevice() {
  std::lock_guard<std::mutex> hold(lock_);
  return device_;
}

}  // namespace vlplayer
