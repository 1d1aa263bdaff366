#pragma once
// The engine's player: one object behind the player, DSP-host and device-control interfaces.
// Each opened song gets its own playback thread (decode, the program's DSP set once per block,
// volume, then the real-time output); every event reaches the sink from one event thread, in
// order, never from the caller's thread.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vlplayer/VLPlayer.h"

namespace vlplayer {

// Runs posted calls one after another on its own thread; the destructor runs what is queued.
class EventThread {
 public:
  EventThread();
  ~EventThread();
  void Post(std::function<void()> call);
  // Runs what is queued and ends the thread; later posts are dropped.
  void Finish();

 private:
  void Run();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
  bool quit_ = false;
  std::thread thread_;
};

class Session;

class EnginePlayer final : public IEnginePlayer,
                           public IEngineDspHost,
                           public IEngineDeviceControl {
 public:
  explicit EnginePlayer(IPlaybackEventSink* sink);

  // Every interface shares one count.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT OpenStream(ILegacyP2PStream* stream, int playId, int reserved) override;
  HRESULT OpenSource(ISourceStream* stream, int playId, int reserved) override;
  HRESULT Play() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT Seek(int64_t position) override;
  HRESULT SetVolume(int volume) override;
  HRESULT SetMute(bool mute) override;
  bool GetMute() override;
  HRESULT DropBuffered() override;

  HRESULT SetExternalDSPSet(IExternalDSPSet* set) override;

  HRESULT EnumOutputDevices(IPassDevices* receiver) override;
  HRESULT SelectOutputDevice(const wchar_t* name) override;

  // For the playback thread.
  void Emit(std::function<void(IPlaybackEventSink*)> event);
  IExternalDSPSet* TakeDspSet();  // with a reference, or null
  std::wstring OutputDevice();
  // What the device plays at, in percent: 0 while muted.
  int Loudness() const { return mute_ ? 0 : std::clamp(volume_.load(), 0, 100); }

 private:
  ~EnginePlayer();
  HRESULT Open(std::unique_ptr<Session> session);

  std::atomic<ULONG> refs_{1};
  IPlaybackEventSink* sink_;
  std::mutex lock_;  // dsp_, device_
  IExternalDSPSet* dsp_ = nullptr;
  std::wstring device_;
  std::atomic<int> volume_{100};
  std::atomic<bool> mute_{false};
  std::unique_ptr<Session> session_;  // the caller's thread only
  EventThread events_;
};

}  // namespace vlplayer
