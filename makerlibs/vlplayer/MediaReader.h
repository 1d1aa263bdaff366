#pragma once
// Decodes a song read through a byte source into 16-bit interleaved stereo PCM at 44100 Hz,
// whatever the song's own rate and channels. FFmpeg stays behind this file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vlplayer {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read; 0 at the end; negative (an FFmpeg error code) on failure or when stopped.
  virtual int Read(uint8_t* buffer, int size) = 0;
  // whence: SEEK_SET, SEEK_CUR or SEEK_END; the new position, or negative.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
  virtual int64_t Size() = 0;  // negative while unknown
};

class MediaReader {
 public:
  MediaReader();
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // False (with the reason) when the source holds no decodable sound.
  bool Open(ByteSource* source, std::string* error);
  int SampleRate() const;
  int Channels() const;
  int64_t Duration() const;  // 100-ns units; 0 when unknown

  // Appends the next decoded frames to `pcm`; false at the end of the song.
  bool Next(std::vector<int16_t>& pcm);
  // Moves to `position` (100-ns units); decoding resumes exactly there when the song has
  // timestamps. False when the source cannot seek.
  bool SeekTo(int64_t position);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vlplayer
