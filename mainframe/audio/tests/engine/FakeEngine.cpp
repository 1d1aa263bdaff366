// A stand-in for the player engine library that records what the program asks of it. Built
// once per variant: FAKE_ENGINE_NO_CREATE lacks "CreatePlayer2", FAKE_ENGINE_NO_PLAYER makes no
// player, FAKE_ENGINE_NO_DSP_HOST and FAKE_ENGINE_NO_DEVICE_CONTROL refuse that interface. Its
// output devices are the names in FAKE_ENGINE_DEVICES, separated by '|'.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "vlplayer/VLPlayer.h"
#include "win32/Strings.h"

namespace {

// Holds what every player made by this library has been asked, under one mutex. The exported
// functions below read it back and clear parts of it.
struct Record {
  std::mutex lock;
  std::vector<std::wstring> selected;
  std::vector<int> opened;
  std::vector<int64_t> seeks;
  // Set only through SetExternalDSPSet, which takes a reference of its own before storing the
  // pointer.
  IExternalDSPSet* dsp = nullptr;  // the engine's reference
};

// A function-local static, so the record is built on first use and every player shares it.
Record& Seen() {
  static Record record;
  return record;
}

// One object serves all three interfaces; QueryInterface hands out casts of this. The macros can
// take the DSP host and device control interfaces out.
class FakePlayer final : public IEnginePlayer, public IEngineDspHost, public IEngineDeviceControl {
 public:
  // Keeps the sink alive until the last Release, which gives the reference back.
  explicit FakePlayer(IPlaybackEventSink* sink) : sink_(sink) { sink_->AddRef(); }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = nullptr;
    // IUnknown is always answered through the IEnginePlayer base, so repeated queries return one
    // identity.
    if (iid == IID_IUnknown) *object = static_cast<IEnginePlayer*>(this);
#ifndef FAKE_ENGINE_NO_DSP_HOST
    if (iid == IID_IEngineDspHost) *object = static_cast<IEngineDspHost*>(this);
#endif
#ifndef FAKE_ENGINE_NO_DEVICE_CONTROL
    if (iid == IID_IEngineDeviceControl) *object = static_cast<IEngineDeviceControl*>(this);
#endif
    // An interface compiled out leaves the pointer null, and the query fails without taking a
    // reference.
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Before the player deletes itself, it gives back the DSP set reference it recorded and then
      // its sink reference.
      SetExternalDSPSet(nullptr);
      sink_->Release();
      delete this;
    }
    return left;
  }

  HRESULT OpenStream(ILegacyP2PStream*, int playId, int) override { return Opened(playId); }
  HRESULT OpenSource(ISourceStream* stream, int playId, int) override {
    // Takes and returns a reference at once; the stream is not kept.
    stream->AddRef();
    stream->Release();
    return Opened(playId);
  }
  HRESULT Play() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT Seek(int64_t position) override {
    std::lock_guard<std::mutex> hold(Seen().lock);
    Seen().seeks.push_back(position);
    return S_OK;
  }
  HRESULT SetVolume(int) override { return S_OK; }
  HRESULT SetMute(bool mute) override {
    mute_ = mute;
    return S_OK;
  }
  bool GetMute() override { return mute_; }
  HRESULT DropBuffered() override { return S_OK; }

  HRESULT SetExternalDSPSet(IExternalDSPSet* set) override {
    // The new set gets its reference before the old one is released. If the same set is given
    // again, its count never drops to zero in between.
    if (set) set->AddRef();
    std::lock_guard<std::mutex> hold(Seen().lock);
    if (Seen().dsp) Seen().dsp->Release();
    Seen().dsp = set;
    return S_OK;
  }

  // Splits the variable at each '|' and passes every piece on. "A|B" gives A, then B. An unset or
  // empty variable gives no devices, and "A||B" passes an empty name between A and B.
  HRESULT EnumOutputDevices(IPassDevices* receiver) override {
    const char* env = std::getenv("FAKE_ENGINE_DEVICES");
    const std::wstring list = win32::FromUtf8(env ? env : "");
    size_t start = 0;
    while (start < list.size()) {
      size_t bar = list.find(L'|', start);
      if (bar == std::wstring::npos) bar = list.size();
      receiver->AddDevice(list.substr(start, bar - start).c_str());
      start = bar + 1;
    }
    return S_OK;
  }
  HRESULT SelectOutputDevice(const wchar_t* name) override {
    std::lock_guard<std::mutex> hold(Seen().lock);
    Seen().selected.push_back(name);
    return S_OK;
  }

 private:
  // Private, so the player can only be deleted through Release.
  ~FakePlayer() = default;
  HRESULT Opened(int playId) {
    std::lock_guard<std::mutex> hold(Seen().lock);
    Seen().opened.push_back(playId);
    return S_OK;
  }
  // The creator's reference, the one CreatePlayer2 hands out.
  ULONG refs_ = 1;
  bool mute_ = false;
  IPlaybackEventSink* sink_;
};

}  // namespace

extern "C" {

#ifndef FAKE_ENGINE_NO_CREATE
// Only a FAKE_ENGINE_NO_PLAYER build fails here: it returns E_FAIL with a null player.
HRESULT CreatePlayer2(IEnginePlayer** player, IPlaybackEventSink* sink, int) {
#ifdef FAKE_ENGINE_NO_PLAYER
  (void)sink;
  *player = nullptr;
  return E_FAIL;
#else
  *player = new FakePlayer(sink);
  return S_OK;
#endif
}
#endif

// What the tests read back, '|'-joined.
const wchar_t* FakeEngineSelected() {
  // Static, so the returned pointer stays valid until the next call rebuilds the string.
  static std::wstring joined;
  std::lock_guard<std::mutex> hold(Seen().lock);
  joined.clear();
  for (const auto& s : Seen().selected) joined += (joined.empty() ? L"" : L"|") + s;
  // Cleared after each read, so every call reports only the selections made since the last one.
  Seen().selected.clear();
  return joined.c_str();
}

int FakeEngineSeeks() {
  std::lock_guard<std::mutex> hold(Seen().lock);
  return static_cast<int>(Seen().seeks.size());
}

int FakeEngineLastOpened() {
  std::lock_guard<std::mutex> hold(Seen().lock);
  // -1 when nothing has been opened yet.
  return Seen().opened.empty() ? -1 : Seen().opened.back();
}

// Lets go of the engine's reference to the DSP set, as an engine may at any time.
void FakeEngineDropDspSet() {
  std::lock_guard<std::mutex> hold(Seen().lock);
  // Lets go of the engine's reference without any player taking part, as if the engine had done it
  // by itself.
  if (Seen().dsp) Seen().dsp->Release();
  Seen().dsp = nullptr;
}

}  // extern "C"
