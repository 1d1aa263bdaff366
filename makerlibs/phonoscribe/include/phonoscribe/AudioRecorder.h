#pragma once
// The audio-only recorder: a capture device of the sound-device layer into an MP3 file, on a
// thread of its own.
#include <memory>
#include <string>

class IAudioRecorder {
 public:
  IAudioRecorder();
  virtual ~IAudioRecorder();
  IAudioRecorder(const IAudioRecorder&) = delete;
  IAudioRecorder& operator=(const IAudioRecorder&) = delete;

  // The capture device's name; empty for the system's default capture device.
  virtual void SetAudioDevName(const std::wstring& name);
  // False when the device or the file does not open (nothing is left running then).
  virtual bool StartRecord(const std::wstring& path);
  // Ends the file; safe when nothing records.
  virtual void StopRecoed();

 private:
  struct Session;
  std::wstring m_device;
  std::unique_ptr<Session> m_session;
};
