/*
 * Process-wide front for the audio parts, held in static pointers plus the global reverb. InitSrc
 * creates the reverb, recorder, download thread, mixer and effect-sound manager in that order. The
 * player comes later through InitAudioPlayerDelay, and ReleaseSrc tears everything down. Most
 * calls forward to one part and return an error code, or do nothing, when that part is missing.
 * Many calls are first offered to a replaceable call double; when it is set and claims the call,
 * its answer stands and the real part is not touched.
 */
#include "AudioManager.h"

#include <new>

#include "AudioEffectReverb.h"
#include "AudioManagerParts.h"
#include "AudioPlayer.h"
#include "ExternalDSPSet.h"
#include "FileStream.h"
#include "HttpPlayDownloader.h"
#include "MgrSoundByFilter.h"
#include "SoundMuxer.h"
#include "StreamRecorder.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/Module.h"

// These stay null until their Init step succeeds and are reset to null on release. Every
// forwarding call checks them.
CAudioPlayer* CAudioManager::s_lpAudioPlayer = nullptr;
CStreamRecorder* CAudioManager::s_lpStreamRecorder = nullptr;
CSoundMuxer* CAudioManager::s_lpSoundMuxer = nullptr;
CMgrSoundByFilter* CAudioManager::s_lpMgrSoundByFilter = nullptr;
bool CAudioManager::s_bAudioPlayerInit = false;

// Created by InitSrc and deleted by ReleaseSrc. The reverb calls below ignore requests outside
// that span.
CAudioEffectReverb* g_pAudioEffectReverb = nullptr;

namespace {

constexpr wchar_t kDefaultDirectSoundDevice[] = L"Default DirectSound Device";

// Null when no player exists, so the DSP switches below are silently dropped.
ExternalDSPSet* DspSet() {
  return CAudioManager::s_lpAudioPlayer ? CAudioManager::s_lpAudioPlayer->DspSet() : nullptr;
}

// Needs both a player and an engine inside it. Seek, volume and flush go nowhere otherwise.
bool HasEnginePlayer() {
  return CAudioManager::s_lpAudioPlayer && CAudioManager::s_lpAudioPlayer->HasEngine();
}

// If the thread does not start, the manager stays allocated. InitSrc's failure path then stops and
// deletes it through ReleaseHttpPlayDownload.
long InitHttpPlayDownload(IAudioManagerEvent* event) {
  HttpPlayDownloadOptions options;
  options.seekAllowed = &g_bSeekAllowed;
  g_pHttpPlayDownloadThreadMgr = new (std::nothrow) CHttpPlayDownloadThreadMgr(event, options);
  if (g_pHttpPlayDownloadThreadMgr == nullptr) return kAudioErrAlloc;
  return g_pHttpPlayDownloadThreadMgr->StartThread() == 0 ? kAudioOk : kAudioErrAlloc;
}

void ReleaseHttpPlayDownload() {
  if (g_pHttpPlayDownloadThreadMgr == nullptr) return;
  g_pHttpPlayDownloadThreadMgr->StopThread();
  delete g_pHttpPlayDownloadThreadMgr;
  g_pHttpPlayDownloadThreadMgr = nullptr;
}

// A function-local static, built on first use and empty until SetCallDouble.
AudioCallDouble& CallDouble() {
  static AudioCallDouble callDouble;
  return callDouble;
}

// An empty function object tests false, so without a double every call takes the real path. When
// the double claims a call, it writes its answer into result.
bool Intercept(AudioCall call, long& result) {
  const AudioCallDouble& callDouble = CallDouble();
  return callDouble && callDouble(call, result);
}

bool Intercept(AudioCall call) {
  long ignored = 0;
  return Intercept(std::move(call), ignored);
}

}  // namespace

// Passing an empty function restores the real paths.
void CAudioManager::SetCallDouble(AudioCallDouble callDouble) {
  CallDouble() = std::move(callDouble);
}

// The first non-zero code skips the remaining steps, and ReleaseSrc frees what was already made.
// For example, if the mixer allocation fails, the effect-sound manager is never created, and the
// reverb, recorder and download thread are deleted. Reverb codes such as -33 pass through
// unchanged.
long CAudioManager::InitSrc(IAudioManagerEvent* const& event) {
  if (event == nullptr) return kAudioErrNoEvent;
  long result = kAudioOk;
  g_pAudioEffectReverb = new (std::nothrow) CAudioEffectReverb;
  result = g_pAudioEffectReverb ? g_pAudioEffectReverb->Init() : kAudioErrAlloc;
  if (result == kAudioOk) result = InitStreamRecorderExec();
  if (result == kAudioOk) result = InitHttpPlayDownload(event);
  if (result == kAudioOk) result = InitSoundMuxerExec();
  if (result == kAudioOk) result = InitMgrSoundByFilterExec();
  if (result != kAudioOk) ReleaseSrc();
  return result;
}

long CAudioManager::InitStreamRecorderExec() {
  s_lpStreamRecorder = new (std::nothrow) CStreamRecorder;
  return s_lpStreamRecorder ? kAudioOk : kAudioErrAlloc;
}

long CAudioManager::InitSoundMuxerExec() {
  s_lpSoundMuxer = new (std::nothrow) CSoundMuxer;
  return s_lpSoundMuxer ? kAudioOk : kAudioErrAlloc;
}

// A failed Init leaves the object in place; InitSrc's cleanup stops and deletes it.
long CAudioManager::InitMgrSoundByFilterExec() {
  s_lpMgrSoundByFilter = new (std::nothrow) CMgrSoundByFilter;
  if (s_lpMgrSoundByFilter == nullptr) return kAudioErrAlloc;
  return s_lpMgrSoundByFilter->Init();
}

// Only success sets the flag. A failed start deletes the player, so the play calls then answer
// kAudioErrNoPlayer.
long CAudioManager::InitAudioPlayerDelay(IAudioManagerEvent* const& event) {
  const long result = InitAudioPlayerExec(event);
  if (result == kAudioOk) {
    s_bAudioPlayerInit = true;
    return result;
  }
  delete s_lpAudioPlayer;
  s_lpAudioPlayer = nullptr;
  return result;
}

long CAudioManager::InitAudioPlayerExec(IAudioManagerEvent* const& event) {
  s_lpAudioPlayer = new (std::nothrow) CAudioPlayer(event);
  if (s_lpAudioPlayer == nullptr) return kAudioErrAlloc;
  return s_lpAudioPlayer->Start(event);
}

bool CAudioManager::IsAudioPlayerInit() { return s_bAudioPlayerInit; }

void CAudioManager::ReleaseSrc() {
  // The engine's threads go first: their effect-sound fallback reaches the effect player and
  // the microphone holder, which must outlive them.
  if (s_bAudioPlayerInit) {
    // Guarded by the flag, so a player whose start failed is never released twice.
    ReleaseAudioPlayerExec();
    s_bAudioPlayerInit = false;
  }
  // Each release step checks for null, so ReleaseSrc also works after a partial InitSrc or when
  // called twice.
  ReleaseMgrSoundByFilterExec();
  ReleaseSoundMuxerExec();
  ReleaseHttpPlayDownload();
  ReleaseStreamRecorderExec();
  if (g_pAudioEffectReverb) {
    g_pAudioEffectReverb->Release();
    delete g_pAudioEffectReverb;
    g_pAudioEffectReverb = nullptr;
  }
}

void CAudioManager::ReleaseAudioPlayerExec() {
  if (s_lpAudioPlayer == nullptr) return;
  // The player is released before it is deleted; the mixer and effect-sound manager are likewise
  // stopped before deletion.
  s_lpAudioPlayer->Release();
  delete s_lpAudioPlayer;
  s_lpAudioPlayer = nullptr;
}

void CAudioManager::ReleaseMgrSoundByFilterExec() {
  if (s_lpMgrSoundByFilter == nullptr) return;
  s_lpMgrSoundByFilter->Stop();
  delete s_lpMgrSoundByFilter;
  s_lpMgrSoundByFilter = nullptr;
}

void CAudioManager::ReleaseSoundMuxerExec() {
  if (s_lpSoundMuxer == nullptr) return;
  s_lpSoundMuxer->Stop();
  delete s_lpSoundMuxer;
  s_lpSoundMuxer = nullptr;
}

void CAudioManager::ReleaseStreamRecorderExec() {
  delete s_lpStreamRecorder;
  s_lpStreamRecorder = nullptr;
}

long CAudioManager::PlayFileMusicStart(const std::wstring& path, int& playId) {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->PlayFile(path, playId);
}

long CAudioManager::PlayUrlMusicStart(const std::wstring& url, const std::wstring& backupUrl,
                                      const std::wstring& bufferFile, int& playId) {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->PlayUrl(url, backupUrl, bufferFile, playId);
}

long CAudioManager::PlayMusicPause() {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->Pause();
}

long CAudioManager::PlayMusicResume() {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->Resume();
}

long CAudioManager::PlayMusicStop() {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->Stop();
}

void CAudioManager::SetMusicPosition(const int64_t& position) {
  if (HasEnginePlayer()) s_lpAudioPlayer->Seek(position);
}

void CAudioManager::SetAudioVolume(const int& volume) {
  if (Intercept({"SetAudioVolume", {double(volume)}})) return;
  if (HasEnginePlayer()) s_lpAudioPlayer->SetVolume(volume);
}

bool CAudioManager::ClickSpeakerMute(const bool& mute) {
  // A non-zero answer from the double means muted. Before the player is initialised, the requested
  // state is echoed back. With a player but no engine the answer is false; otherwise the player
  // decides.
  if (long r = 0; Intercept({"ClickSpeakerMute", {double(mute)}}, r)) return r != 0;
  if (!s_bAudioPlayerInit) return mute;
  if (!HasEnginePlayer()) return false;
  return s_lpAudioPlayer->SetMute(mute);
}

bool CAudioManager::IsAudioPlaying() {
  if (long r = 0; Intercept({"IsAudioPlaying", {}}, r)) return r != 0;
  return s_lpAudioPlayer ? s_lpAudioPlayer->IsPlaying() : false;
}

void CAudioManager::SetAudioPlaying(bool playing) {
  if (s_lpAudioPlayer) s_lpAudioPlayer->SetPlaying(playing);
}

void CAudioManager::FlushPendingAudioData() {
  if (Intercept({"FlushPendingAudioData", {}})) return;
  if (HasEnginePlayer()) s_lpAudioPlayer->FlushPending();
}

long CAudioManager::GetAudioOutputDevList(std::vector<std::wstring>& names) {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->GetDeviceList(names);
}

long CAudioManager::SetVlplayerOutput(const int& index, bool directSoundFirst) {
  if (s_lpAudioPlayer == nullptr) return kAudioErrNoPlayer;
  return s_lpAudioPlayer->SetOutput(index, directSoundFirst);
}

int64_t CAudioManager::GetAudioDuration(std::wstring path) {
  // A module already loaded is reused. The library is loaded from the program folder only when it
  // is not loaded at all; any other lookup error gives 0.
  HMODULE module = GetModuleHandleW(L"vlplayer.dll");
  if (module == nullptr && GetLastError() == ERROR_MOD_NOT_FOUND)
    module = LoadLibraryW((win32::ProgramFolder() + L"/vlplayer.dll").c_str());
  if (module == nullptr) return 0;
  const auto info =
      reinterpret_cast<GetInstantMediaInfoFn>(GetProcAddress(module, "GetInstantMediaInfo"));
  if (info == nullptr) return 0;
  HRESULT opened = S_OK;
  auto* file = new (std::nothrow) FileStream(path, nullptr, &opened);
  if (file == nullptr) return 0;
  ISourceStream* stream = nullptr;
  file->NonDelegatingQueryInterface(IID_ISourceStream, reinterpret_cast<void**>(&stream));
  int64_t duration = 0;
  const bool ok = SUCCEEDED(opened) && info(stream, &duration, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
  stream->Release();
  // The reported duration is divided by 10000, so 1,800,000,000 becomes 180,000. A failed open or
  // query also gives 0.
  return ok ? duration / 10000 : 0;
}

void CAudioManager::EnableVocalRemove(bool enable) {
  if (Intercept({"EnableVocalRemove", {double(enable)}})) return;
  // These switches and the pitch set fields on the player's DSP chain. They are ignored when no
  // player exists.
  if (ExternalDSPSet* set = DspSet()) set->Chain().m_bVocalRemove = enable;
}

void CAudioManager::EnableSoundMix(bool enable) {
  if (Intercept({"EnableSoundMix", {double(enable)}})) return;
  if (ExternalDSPSet* set = DspSet()) set->Chain().m_bSoundMix = enable;
}

void CAudioManager::EnableSoundPitch(bool enable) {
  if (Intercept({"EnableSoundPitch", {double(enable)}})) return;
  if (ExternalDSPSet* set = DspSet()) set->Chain().m_bSoundPitch = enable;
}

void CAudioManager::SetSoundPitch(float factor) {
  if (Intercept({"SetSoundPitch", {factor}})) return;
  if (ExternalDSPSet* set = DspSet()) set->Chain().pitch().setPitch(factor);
}

void CAudioManager::SetSoundMixBuffer(wchar_t* name, void* mismatchCallback, unsigned char* pcm,
                                      int bytes, int channels, int sampleRate, int bitsPerSample) {
  // The double receives the four numbers, the name (empty when null) and the PCM pointer.
  if (Intercept({"SetSoundMixBuffer",
                 {double(bytes), double(channels), double(sampleRate), double(bitsPerSample)},
                 name != nullptr ? name : L"",
                 pcm}))
    return;
  if (ExternalDSPSet* set = DspSet()) {
    set->Chain().soundMix().SetBuffer(
        name, reinterpret_cast<SoundMix::MismatchCallback>(mismatchCallback), pcm, bytes, channels,
        sampleRate, bitsPerSample);
  }
}

// Unlike the other mixing calls, this one is never offered to the double.
void CAudioManager::SetSoundMixFinished() {
  if (ExternalDSPSet* set = DspSet()) set->Chain().soundMix().SetFinished();
}

void CAudioManager::ChangeReverbMode(const int& index) {
  if (g_pAudioEffectReverb) g_pAudioEffectReverb->ChangeMode(index);
}

void CAudioManager::GetReverbModeList(std::vector<std::wstring>& names) {
  if (g_pAudioEffectReverb) g_pAudioEffectReverb->GetModeList(names);
}

long CAudioManager::PlaySoundByFilter(const int& deviceIndex, const std::wstring& file) {
  if (long r = 0; Intercept({"PlaySoundByFilter", {double(deviceIndex)}, file}, r)) return r;
  if (s_lpSoundMuxer == nullptr) {
    Log(LOG_INFO, "Audio Filter : SoundMuxer = NULL");
    return kAudioErrNoSoundMuxer;
  }
  // The device is picked by index into the player's list. Without a player, or with an index out
  // of range, the default DirectSound name is used: with two devices, index 5 falls back.
  std::wstring device = kDefaultDirectSoundDevice;
  std::vector<std::wstring> names;
  if (s_lpAudioPlayer) s_lpAudioPlayer->GetDeviceList(names);
  if (s_lpAudioPlayer && deviceIndex >= 0 && deviceIndex < static_cast<int>(names.size())) {
    device = names[deviceIndex];
    Log(LOG_INFO, L"Audio Filter : Select audio device [%s]", device.c_str());
  } else {
    Log(LOG_WARNING, "Audio Filter : Don't found audio device, use 'Default DirectSound Device'");
  }
  Log(LOG_INFO, L"PlaySoundByFilter. File: %s", file.c_str());
  // The mixer must exist even though only the effect-sound manager plays.
  if (s_lpMgrSoundByFilter == nullptr) return kAudioErrEffectSound;
  return s_lpMgrSoundByFilter->Play(device, file);
}

void CAudioManager::StopSoundByFilter() {
  if (Intercept({"StopSoundByFilter", {}})) return;
  // Only the graph is released; the manager itself stays for later plays.
  if (s_lpMgrSoundByFilter) s_lpMgrSoundByFilter->ReleaseGraph();
}

long CAudioManager::SetMicVolume(const int& volume) {
  if (long r = 0; Intercept({"SetMicVolume", {double(volume)}}, r)) return r;
  if (s_lpSoundMuxer == nullptr) return kAudioErrNoSoundMuxer;
  s_lpSoundMuxer->SetVolume(volume);
  return kAudioOk;
}

// These two only report whether the mixer exists; their arguments are ignored.
long CAudioManager::SetMixSoundNicam(const bool&) {
  return s_lpSoundMuxer ? kAudioOk : kAudioErrNoSoundMuxer;
}

long CAudioManager::SetMixSoundNicamMode(const void* const&, const int&) {
  return s_lpSoundMuxer ? kAudioOk : kAudioErrNoSoundMuxer;
}

long CAudioManager::SetMixSoundInfo(const wchar_t* const&, const int&) { return kAudioOk; }

// The double sees the call but cannot change the result: the requested state is always returned.
bool CAudioManager::ClickMicMute(const bool& mute) {
  Intercept({"ClickMicMute", {double(mute)}});
  return mute;
}

long CAudioManager::RecordVideoStart(const std::wstring& file, const std::wstring& audioDevice) {
  if (long r = 0; Intercept({"RecordVideoStart", {}, file}, r)) return r;
  if (s_lpStreamRecorder == nullptr) return kAudioErrNoRecorder;
  const long result = s_lpStreamRecorder->StartRecordVideo(file, audioDevice);
  // Any non-zero recorder code is logged and reported as kAudioErrRecordStart. Stop, by contrast,
  // passes the recorder's code through unchanged.
  if (result == 0) return kAudioOk;
  Log(LOG_ERROR, "StreamRecorder->StartRecordVideo failed.ret:%ld", result);
  return kAudioErrRecordStart;
}

long CAudioManager::RecordVideoStop() {
  if (long r = 0; Intercept({"RecordVideoStop", {}}, r)) return r;
  if (s_lpStreamRecorder == nullptr) return kAudioErrNoRecorder;
  return s_lpStreamRecorder->StopRecordVideo();
}
