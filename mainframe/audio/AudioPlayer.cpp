/*
 * Binds the player engine library for the program. Start loads the library from the program
 * folder, creates the engine's player with the program's event sink, installs the program's DSP
 * set and reads the output device names once. Each song is handed to the engine as a stream the
 * program implements, under a new play id. Every call that plays or controls a song returns -10 or
 * does nothing until Start has succeeded. Release undoes Start in reverse and can be called again
 * safely, which both the failure path and the destructor rely on.
 */
#include "AudioPlayer.h"

#include <algorithm>
#include <new>

#include "ExternalDSPSet.h"
#include "FileStream.h"
#include "HttpStream.h"
#include "PlaybackEventSink.h"
#include "com/Com.h"
#include "utility/AudioGather.h"
#include "win32/Module.h"

// Only Seek reads this. PlayFile and PlayUrl set it to 1 before they check for a player, so a
// failed start still re-enables seeking.
std::atomic<int> g_bSeekAllowed{1};

namespace {

constexpr wchar_t kEngineLibrary[] = L"/VLPlayer.dll";
constexpr wchar_t kDefaultWaveOut[] = L"Default WaveOut Device";
constexpr wchar_t kDefaultDirectSound[] = L"Default DirectSound Device";
constexpr wchar_t kRealtekWaveName[] = L"扬声器 (Realtek High Definition Au";
constexpr wchar_t kRealtekDirectSound[] = L"DirectSound: 扬声器 (Realtek High Definition Audio)";
constexpr wchar_t kDirectSoundPrefix[] = L"DirectSound: ";

// Appends every device name the engine passes to a list.
class DeviceNameReceiver final : public velnor::UnknownWith<IPassDevices> {
 public:
  explicit DeviceNameReceiver(std::vector<std::wstring>* target)
      : UnknownWith(nullptr), m_pTarget(target) {
    // A stack object: the reference held here keeps the engine's AddRef and Release pairs
    // from ever deleting it.
    NonDelegatingAddRef();
  }
  // A null name or a null target list is skipped and does not end the enumeration.
  void AddDevice(const wchar_t* name) override {
    if (m_pTarget && name) m_pTarget->push_back(name);
  }

 private:
  std::vector<std::wstring>* m_pTarget;
};

// Setting the pointer to null is what lets ReleaseEngine, Release and the destructor run one after
// another without releasing the same object twice.
template <class T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Replaces the engine's song by `stream`, opened through `open` under the next play id. The
// stream is held across the call only: its life is the engine's from here on.
template <class Stream>
void StartSong(IEnginePlayer* player, int& counter, int& playId, Stream* stream,
               HRESULT (IEnginePlayer::*open)(Stream*, int, int)) {
  // The play id is taken before the counter moves on: the first song gets 0, the next 1. The
  // engine is stopped before the new source is opened.
  playId = counter++;
  player->Stop();
  stream->AddRef();
  (player->*open)(stream, playId, 0);
  stream->Release();
  player->Play();
}

}  // namespace

CAudioPlayer::CAudioPlayer(IAudioManagerEvent* const& event)
    : m_pEvent(event), m_pGather(CAudioGather::GetInstance()) {}

CAudioPlayer::~CAudioPlayer() { Release(); }

long CAudioPlayer::Start(IAudioManagerEvent* const& event) {
  // S_FALSE also counts as success and needs a matching CoUninitialize, so Release uninitializes
  // COM only when this flag is set.
  m_bComEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const std::wstring path = win32::ProgramFolder() + kEngineLibrary;
  long result = 0;
  m_hModule = LoadLibraryW(path.c_str());
  // The handle is reset to null on failure so that Release does not pass a bad handle to
  // FreeLibrary.
  if (m_hModule == nullptr || m_hModule == INVALID_HANDLE_VALUE) {
    m_hModule = nullptr;
    result = -5;
  }
  if (result == 0) {
    m_pfnCreate = reinterpret_cast<CreatePlayer2Fn>(GetProcAddress(m_hModule, "CreatePlayer2"));
    if (m_pfnCreate == nullptr) result = -6;
  }
  if (result == 0) {
    // A sink left from an earlier Start is dropped before the new one is made.
    ReleaseAndClear(m_pSink);
    m_pSink = new (std::nothrow) PlaybackEventSink(event);
    if (m_pSink) m_pSink->AddRef();
    // If the sink cannot be allocated, the factory is never called, m_pPlayer stays null and Start
    // reports -7.
    if (m_pSink) m_pfnCreate(&m_pPlayer, m_pSink, 0);
    if (m_pPlayer == nullptr) {
      ReleaseEngine();
      result = -7;
    }
  }
  if (result == 0) {
    IEngineDspHost* host = nullptr;
    m_pPlayer->QueryInterface(IID_IEngineDspHost, reinterpret_cast<void**>(&host));
    if (host == nullptr) {
      ReleaseEngine();
      result = -8;
    } else {
      // The switches keep writing through this pointer, so a reference of our own keeps the
      // set alive whatever the engine does with its own.
      m_pDspSet = new (std::nothrow) ExternalDSPSet;
      if (m_pDspSet) {
        m_pDspSet->AddRef();
        m_pDspSet->SetGather(m_pGather);
      }
      host->SetExternalDSPSet(m_pDspSet);
      // The host is only needed to install the set, so its reference is dropped at once.
      host->Release();
    }
  }
  if (result == 0) {
    m_pPlayer->QueryInterface(IID_IEngineDeviceControl,
                              reinterpret_cast<void**>(&m_pDeviceControl));
    if (m_pDeviceControl == nullptr) {
      ReleaseEngine();
      result = -9;
    }
  }
  if (result != 0) {
    Release();
    return result;
  }
  // GetDeviceList and SetOutput use only the names read here; the engine is not asked again.
  EnumDevices();
  return 0;
}

void CAudioPlayer::ReleaseEngine() {
  // The player is stopped before anything is released, so the engine stops calling the sink and
  // the DSP set before they go.
  if (m_pPlayer) m_pPlayer->Stop();
  ReleaseAndClear(m_pPlayer);
  ReleaseAndClear(m_pDeviceControl);
  ReleaseAndClear(m_pSink);
  ReleaseAndClear(m_pDspSet);
}

void CAudioPlayer::Release() {
  ReleaseEngine();
  if (m_hModule) FreeLibrary(m_hModule);
  m_hModule = nullptr;
  m_pfnCreate = nullptr;
  if (m_bComEntered) CoUninitialize();
  m_bComEntered = false;
}

void CAudioPlayer::EnumDevices() {
  DeviceNameReceiver receiver(&m_deviceNames);
  m_pDeviceControl->EnumOutputDevices(&receiver);
}

long CAudioPlayer::PlayFile(const std::wstring& path, int& playId) {
  g_bSeekAllowed = 1;
  if (m_pPlayer == nullptr) return -10;
  auto* stream = new (std::nothrow) FileStream(path, nullptr, nullptr);
  if (stream == nullptr) return -2;
  StartSong<ISourceStream>(m_pPlayer, m_nPlayCounter, playId, stream, &IEnginePlayer::OpenSource);
  return 0;
}

long CAudioPlayer::PlayUrl(const std::wstring& url, const std::wstring& backupUrl,
                           const std::wstring& bufferFile, int& playId) {
  g_bSeekAllowed = 1;
  if (m_pPlayer == nullptr) return -10;
  auto* stream = new (std::nothrow) CHttpStream(nullptr);
  if (stream == nullptr) return -2;
  // No reference has been taken on a failed open, so the stream is deleted directly and Open's own
  // code is returned.
  if (const long opened = stream->Open(url, backupUrl, bufferFile); opened != 0) {
    delete stream;
    return opened;
  }
  StartSong<ILegacyP2PStream>(m_pPlayer, m_nPlayCounter, playId, stream,
                              &IEnginePlayer::OpenStream);
  return 0;
}

long CAudioPlayer::Pause() {
  if (m_pPlayer == nullptr) return -10;
  m_pPlayer->Pause();
  return 0;
}

long CAudioPlayer::Resume() {
  if (m_pPlayer == nullptr) return -10;
  m_pPlayer->Play();
  return 0;
}

long CAudioPlayer::Stop() {
  if (m_pPlayer == nullptr) return -10;
  m_pPlayer->Stop();
  return 0;
}

void CAudioPlayer::Seek(const int64_t& position) {
  if (m_pPlayer && g_bSeekAllowed != 0) m_pPlayer->Seek(position);
}

void CAudioPlayer::SetVolume(const int& volume) {
  if (m_pPlayer) m_pPlayer->SetVolume(volume);
}

bool CAudioPlayer::SetMute(const bool& mute) {
  if (m_pPlayer == nullptr) return false;
  m_pPlayer->SetMute(mute);
  // The return value is the mute state the engine reports after the change, not the state that was
  // asked for.
  return m_pPlayer->GetMute();
}

void CAudioPlayer::FlushPending() {
  if (m_pPlayer) m_pPlayer->DropBuffered();
}

long CAudioPlayer::GetDeviceList(std::vector<std::wstring>& names) {
  names = m_deviceNames;
  return 0;
}

long CAudioPlayer::SetOutput(const int& index, bool directSoundFirst) {
  // The index is checked before the device control. A bad index returns -32 even without control,
  // and a missing control returns 0 without selecting anything.
  if (index < 0 || index >= static_cast<int>(m_deviceNames.size())) return -32;
  if (m_pDeviceControl == nullptr) return 0;
  const std::wstring& name = m_deviceNames[index];
  auto listed = [this](const std::wstring& n) {
    return std::find(m_deviceNames.begin(), m_deviceNames.end(), n) != m_deviceNames.end();
  };
  std::wstring choice = name;
  // If the chosen name is "Default WaveOut Device" and "Default DirectSound Device" is listed, the
  // DirectSound one is selected. Otherwise, for a name X, "DirectSound: X" is used when it is
  // listed. If neither is listed, X itself is selected.
  if (directSoundFirst) {
    if (name == kDefaultWaveOut && listed(kDefaultDirectSound))
      choice = kDefaultDirectSound;
    else if (name == kRealtekWaveName && listed(kRealtekDirectSound))
      choice = kRealtekDirectSound;
    else if (listed(kDirectSoundPrefix + name))
      choice = kDirectSoundPrefix + name;
  }
  m_pDeviceControl->SelectOutputDevice(choice.c_str());
  return 0;
}
