#pragma once
// The player engine's interfaces, shared by the engine library and the program that loads it.
// Every interface is called with the object model's convention; slot order is part of the
// contract. The engine implements the player, its DSP host and its device control; the program
// implements the streams, the DSP set, the device-list receiver and the event sink.
#include <cstdint>

#include "com/Unknown.h"

// {6C8D41FD-7FE7-4C52-B68E-CC768321F6F3}
inline constexpr IID IID_IEngineDspHost = {
    0x6C8D41FD, 0x7FE7, 0x4C52, {0xB6, 0x8E, 0xCC, 0x76, 0x83, 0x21, 0xF6, 0xF3}};
// {203C3DAB-212B-42D4-8DE5-23EC204C1251}
inline constexpr IID IID_IEngineDeviceControl = {
    0x203C3DAB, 0x212B, 0x42D4, {0x8D, 0xE5, 0x23, 0xEC, 0x20, 0x4C, 0x12, 0x51}};
// {440F7DBE-8B77-4254-8CA2-730452B30CDB}
inline constexpr IID IID_ISourceStream = {
    0x440F7DBE, 0x8B77, 0x4254, {0x8C, 0xA2, 0x73, 0x04, 0x52, 0xB3, 0x0C, 0xDB}};

// A song as a seekable byte stream (a local file).
struct ISourceStream : IUnknown {
  virtual HRESULT Abort() = 0;  // reads return at once until ClearAbort
  virtual HRESULT ClearAbort() = 0;
  virtual HRESULT GetSize(int64_t* size) = 0;
  virtual HRESULT GetPosition(int64_t* position) = 0;
  virtual HRESULT IsEnd(bool* end) = 0;
  // S_OK when all `size` bytes came; E_FAIL with the bytes delivered at the end or on failure;
  // S_FALSE while aborted.
  virtual HRESULT Read(void* buffer, int size, int* read) = 0;
  virtual HRESULT Seek(int64_t position) = 0;  // absolute

 protected:
  ~ISourceStream() = default;
};

// A song that is still downloading: reads may return nothing yet.
struct ILegacyP2PStream : IUnknown {
  // Bytes copied, 0 when none are there yet, -1 when the stream failed.
  virtual int Read(void* buffer, int size) = 0;
  virtual bool IsSeekable() = 0;
  virtual int GetKind() = 0;
  virtual bool IsEnd() = 0;
  virtual int64_t GetPosition() = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;  // origin 0 begin, 1 current, 2 end
  virtual int64_t GetSize() = 0;                         // 0 while unknown
  virtual int64_t GetDownloadedFromStart() = 0;
  virtual bool SetOption(int32_t option) = 0;
  virtual const wchar_t* GetSourceName() = 0;
  virtual bool Restart(int64_t position) = 0;
  virtual int64_t GetAvailable() = 0;
  virtual int64_t GetAvailableAt(int64_t position) = 0;
  virtual int ReadRaw(void* buffer, int size) = 0;

 protected:
  ~ILegacyP2PStream() = default;
};

// The program's processing of every decoded block, called on the engine's playback thread.
struct IExternalDSPSet : IUnknown {
  virtual BOOL Prepare() = 0;
  // The engine passes 16-bit interleaved PCM in a writable `in`, and an `out` with room for
  // *outBytes bytes (at least twice the block and 8 KB more); the set leaves the processed
  // block in `out` and its length in *outBytes, which is what the engine plays.
  virtual BOOL Process(const void* in, int inBytes, void* out, int* outBytes, int sampleRate,
                       int channels, int bitsPerSample, int floatFlag) = 0;

 protected:
  ~IExternalDSPSet() = default;
};

// Receives the engine's output-device names, one call per device.
struct IPassDevices : IUnknown {
  virtual void AddDevice(const wchar_t* name) = 0;

 protected:
  ~IPassDevices() = default;
};

// What the engine reports, always on its own threads. `word` arguments carry the play id.
struct IPlaybackEventSink : IUnknown {
  virtual void OnOpened(int playId) = 0;       // the song opened and starts
  virtual void OnBufferingDone(int word) = 0;  // enough of a downloading song is there
  virtual void OnPaused(int word) = 0;
  virtual void OnResumed(int word) = 0;    // sound reaches the device again
  virtual void OnStopped(int playId) = 0;  // stopped or replaced before its end
  virtual void OnEnded(int playId) = 0;    // played to its end
  virtual void Reserved9(int word) = 0;
  virtual void Reserved10(int word) = 0;
  virtual void OnBufferingProgress(int playId, int64_t percent) = 0;
  virtual void OnSoundAgain(int word) = 0;
  virtual void OnPosition(int playId, int64_t position) = 0;   // 100-ns units
  virtual void OnMediaInfo(int playId, int64_t duration) = 0;  // 100-ns units
  virtual void Reserved15(int playId, int64_t value) = 0;
  virtual void Reserved16() = 0;
  virtual void OnUnrecognizedMedia(int word) = 0;  // the song cannot be decoded
  virtual void Reserved18(int playId, int64_t value) = 0;
  virtual void Reserved19(int playId, int64_t value) = 0;
  virtual void Reserved20(int word) = 0;
  virtual void Reserved21(int word) = 0;
  virtual void Reserved22(int word, int word2) = 0;

 protected:
  ~IPlaybackEventSink() = default;
};

struct IEnginePlayer : IUnknown {
  // The engine holds a reference to the stream until the song is over or replaced.
  virtual HRESULT OpenStream(ILegacyP2PStream* stream, int playId, int reserved) = 0;
  virtual HRESULT OpenSource(ISourceStream* stream, int playId, int reserved) = 0;
  virtual HRESULT Play() = 0;  // starts the opened song, or resumes
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Seek(int64_t position) = 0;  // 100-ns units
  virtual HRESULT SetVolume(int volume) = 0;   // 0 to 100
  virtual HRESULT SetMute(bool mute) = 0;
  virtual bool GetMute() = 0;
  virtual HRESULT DropBuffered() = 0;

 protected:
  ~IEnginePlayer() = default;
};

struct IEngineDspHost : IUnknown {
  // The engine holds a reference to the set while it is installed; null removes it.
  virtual HRESULT SetExternalDSPSet(IExternalDSPSet* set) = 0;

 protected:
  ~IEngineDspHost() = default;
};

struct IEngineDeviceControl : IUnknown {
  // "Default DirectSound Device", "Default WaveOut Device", then each output by its own name.
  virtual HRESULT EnumOutputDevices(IPassDevices* receiver) = 0;
  // E_INVALIDARG for a name the engine did not list; takes effect at once.
  virtual HRESULT SelectOutputDevice(const wchar_t* name) = 0;

 protected:
  ~IEngineDeviceControl() = default;
};

// Exports of the engine library.
using CreatePlayer2Fn = HRESULT (*)(IEnginePlayer** player, IPlaybackEventSink* sink, int reserved);
// The duration (100-ns units) of a song read through `stream`; the eight further details are
// not asked for (null). False when the stream holds no playable sound.
using GetInstantMediaInfoFn = bool (*)(ISourceStream* stream, int64_t* duration, void*, void*,
                                       void*, void*, void*, void*, void*, void*);
