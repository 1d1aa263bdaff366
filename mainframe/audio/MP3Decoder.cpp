/*
 * Decodes whole MP3 files in memory into 16-bit PCM through mpg123's feed mode. Open sets up one
 * handle limited to signed 16-bit output, mono or stereo, at every rate mpg123 lists. Decode
 * reopens the feed, pushes the input in 10240-byte pieces and drains the output after each piece
 * into a realloc'd PCM buffer. It then builds a PCM WAVEFORMATEX from the last format announced.
 */
#include "MP3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kChunkBytes = 10240;
// A decoder that keeps answering without output or progress is given up on.
constexpr int kMaxIdleRounds = 64;

// When realloc fails, the old buffer stays in out, so what was already decoded is kept.
bool Append(DecodedSound* out, const unsigned char* bytes, size_t count) {
  if (count == 0) return true;
  auto* grown = static_cast<unsigned char*>(std::realloc(out->pcm, out->length + count));
  if (grown == nullptr) return false;
  std::memcpy(grown + out->length, bytes, count);
  out->pcm = grown;
  out->length += static_cast<int32_t>(count);
  return true;
}

}  // namespace

MP3Decoder::MP3Decoder() { Open(); }

MP3Decoder::~MP3Decoder() { Close(); }

bool MP3Decoder::Open() {
  mpg123_init();
  m_handle = mpg123_new(nullptr, nullptr);
  if (m_handle == nullptr) return false;
  mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  // Always 16-bit samples, in the file's own rate and channels.
  mpg123_format_none(m_handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return mpg123_open_feed(m_handle) == MPG123_OK;
}

bool MP3Decoder::Decode(DecodedSound* out, const void* data, int length) {
  *out = DecodedSound{};
  out->format = WAVEFORMATEX{};
  if (m_handle == nullptr) return false;
  mpg123_close(m_handle);
  if (mpg123_open_feed(m_handle) != MPG123_OK) return false;

  unsigned char buffer[kChunkBytes];
  const auto* in = static_cast<const unsigned char*>(data);
  size_t left = data != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
  int ret = MPG123_NEED_MORE;
  while (left > 0) {
    const size_t chunk = std::min(left, kChunkBytes);
    size_t done = 0;
    ret = mpg123_decode(m_handle, in, chunk, buffer, sizeof buffer, &done);
    in += chunk;
    left -= chunk;
    for (int idle = 0;;) {
      if (ret == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(m_handle, &rate, &channels, &encoding);
        m_nSampleRate = static_cast<int>(rate);
        m_nChannels = channels;
      }
      if (!Append(out, buffer, done)) ret = MPG123_ERR;
      if (ret == MPG123_NEED_MORE || ret == MPG123_DONE) break;
      if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT) ret = MPG123_ERR;
      if (ret == MPG123_ERR) break;
      // Counts rounds that return OK with no output; more than 64 in a row end the decode as
      // failed.
      idle = done == 0 && ret == MPG123_OK ? idle + 1 : 0;
      if (idle > kMaxIdleRounds) {
        ret = MPG123_ERR;
        break;
      }
      ret = mpg123_decode(m_handle, nullptr, 0, buffer, sizeof buffer, &done);
    }
    if (ret == MPG123_ERR) break;
  }
  // The format is filled only on success. For example, 44100 Hz stereo gives a block align of 4
  // and 176400 bytes per second.
  if (ret == MPG123_ERR) return false;
  out->format.wFormatTag = WAVE_FORMAT_PCM;
  out->format.nChannels = static_cast<WORD>(m_nChannels);
  out->format.nSamplesPerSec = static_cast<DWORD>(m_nSampleRate);
  out->format.wBitsPerSample = 16;
  out->format.nBlockAlign = static_cast<WORD>(m_nChannels * 2);
  out->format.nAvgBytesPerSec = static_cast<DWORD>(m_nSampleRate * m_nChannels * 2);
  return true;
}

void MP3Decoder::Close() {
  if (m_handle != nullptr) {
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
    m_handle = nullptr;
  }
  mpg123_exit();
}
