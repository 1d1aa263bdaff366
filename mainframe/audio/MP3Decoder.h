#pragma once
// Whole-file MP3 decoding into 16-bit PCM for the sound pad's effect mix.
#include <cstdint>

#include "dshow/Types.h"

// The PCM of one sound and its format; the PCM comes from malloc/realloc.
#pragma pack(push, 1)
struct DecodedSound {
  DecodedSound() {
    format.cbSize = 0;
    length = 0;
    pcm = nullptr;
  }
  WAVEFORMATEX format;
  int32_t length;  // bytes
  unsigned char* pcm;
};
#pragma pack(pop)

struct mpg123_handle_struct;

class MP3Decoder {
 public:
  MP3Decoder();
  virtual ~MP3Decoder();
  MP3Decoder(const MP3Decoder&) = delete;
  MP3Decoder& operator=(const MP3Decoder&) = delete;

  bool Open();
  // Decodes a whole file. Every call starts a fresh stream, so what one file leaves
  // unfinished never leads the next. False when the decoder failed; what was decoded stays.
  // An empty input (length 0 or -1) gives an empty sound in the last announced format.
  bool Decode(DecodedSound* out, const void* data, int length);
  void Close();

 private:
  mpg123_handle_struct* m_handle = nullptr;
  int m_nSampleRate = 0;
  int m_nChannels = 0;
};
