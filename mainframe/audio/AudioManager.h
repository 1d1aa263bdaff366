#pragma once
// The user interface's only door into the audio engine. All static; every operation runs on
// the UI thread except SetAudioPlaying and SetSoundMixFinished, which the player engine's
// event sink calls on engine threads. Results are the negative codes below (0 = success).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IAudioManagerEvent.h"

class CAudioPlayer;
class CStreamRecorder;
class CSoundMuxer;
class CMgrSoundByFilter;

enum AudioResult : long {
  kAudioOk = 0,
  kAudioErrAlloc = -2,
  kAudioErrNoPlayer = -3,
  kAudioErrNoEvent = -4,
  kAudioErrEngineLoad = -5,
  kAudioErrNoCreatePlayer = -6,
  kAudioErrNoEnginePlayer = -7,
  kAudioErrNoDspHost = -8,
  kAudioErrNoDeviceControl = -9,
  kAudioErrPlayerEmpty = -10,
  kAudioErrNoRecorder = -11,
  kAudioErrRecordStart = -23,
  kAudioErrNoSoundMuxer = -31,
  kAudioErrBadDevice = -32,
  kAudioErrReverbEngine = -33,
  kAudioErrReverbRate = -34,
  kAudioErrReverbChannels = -35,
  kAudioErrEffectSound = -36,
};

// One call of the user interface into the facade, as a test double sees it.
struct AudioCall {
  const char* name;
  std::vector<double> args;
  std::wstring text;
  const void* data = nullptr;
};
// Answers a call in place of the engine (the facade then does nothing else), or declines it.
using AudioCallDouble = std::function<bool(const AudioCall& call, long& result)>;

class CAudioManager {
 public:
  // Tests only: the calls of the switches, sliders, the sound pad and the video recording go to
  // the double first.
  static void SetCallDouble(AudioCallDouble callDouble);

  // Life cycle.
  static long InitSrc(IAudioManagerEvent* const& event);
  static long InitAudioPlayerDelay(IAudioManagerEvent* const& event);
  static bool IsAudioPlayerInit();
  static void ReleaseSrc();
  static void ReleaseAudioPlayerExec();
  static void ReleaseMgrSoundByFilterExec();
  static void ReleaseSoundMuxerExec();
  static void ReleaseStreamRecorderExec();

  // Music playback.
  static long PlayFileMusicStart(const std::wstring& path, int& playId);
  static long PlayUrlMusicStart(const std::wstring& url, const std::wstring& backupUrl,
                                const std::wstring& bufferFile, int& playId);
  static long PlayMusicPause();
  static long PlayMusicResume();
  static long PlayMusicStop();
  static void SetMusicPosition(const int64_t& position);  // 100-ns units
  static void SetAudioVolume(const int& volume);
  static bool ClickSpeakerMute(const bool& mute);
  static bool IsAudioPlaying();
  static void SetAudioPlaying(bool playing);
  static void FlushPendingAudioData();
  static long GetAudioOutputDevList(std::vector<std::wstring>& names);
  static long SetVlplayerOutput(const int& index, bool directSoundFirst);
  // Milliseconds; 0 for every failure.
  static int64_t GetAudioDuration(std::wstring path);

  // DSP switches; nothing without a player.
  static void EnableVocalRemove(bool enable);
  static void EnableSoundMix(bool enable);
  static void EnableSoundPitch(bool enable);
  static void SetSoundPitch(float factor);
  // mismatchCallback: void (*)(std::wstring name).
  static void SetSoundMixBuffer(wchar_t* name, void* mismatchCallback, unsigned char* pcm,
                                int bytes, int channels, int sampleRate, int bitsPerSample);
  static void SetSoundMixFinished();

  // Reverb presets; entry 0 of the list means off.
  static void ChangeReverbMode(const int& index);
  static void GetReverbModeList(std::vector<std::wstring>& names);

  // Effect sounds and microphone.
  static long PlaySoundByFilter(const int& deviceIndex, const std::wstring& file);
  static void StopSoundByFilter();
  static long SetMicVolume(const int& volume);
  static long SetMixSoundNicam(const bool& enable);
  static long SetMixSoundNicamMode(const void* const& mode, const int& size);
  static long SetMixSoundInfo(const wchar_t* const& info, const int& size);
  static bool ClickMicMute(const bool& mute);

  // MP4 recording.
  static long RecordVideoStart(const std::wstring& file, const std::wstring& audioDevice);
  static long RecordVideoStop();

  static CAudioPlayer* s_lpAudioPlayer;
  static CStreamRecorder* s_lpStreamRecorder;
  static CSoundMuxer* s_lpSoundMuxer;
  static CMgrSoundByFilter* s_lpMgrSoundByFilter;
  static bool s_bAudioPlayerInit;

 private:
  static long InitAudioPlayerExec(IAudioManagerEvent* const& event);
  static long InitStreamRecorderExec();
  static long InitSoundMuxerExec();
  static long InitMgrSoundByFilterExec();
};
