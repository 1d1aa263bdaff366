#include "Mp4FileWriter.h"

#include <algorithm>

namespace {

constexpr uint32_t kVideoScale = 90000;
constexpr uint32_t kAudioScale = 8000;
constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int kShortestAudioFrame = 32;
// One AAC frame (1024 samples at 44100 Hz) in the audio track's scale, for a lone last frame.
constexpr uint64_t kAudioFrameDuration = 186;

// The rounded place of a time (100-ns units after the track's first sample) in `scale`.
uint64_t PositionOf(int64_t sinceFirst, uint32_t scale) {
  if (sinceFirst <= 0) return 0;
  return static_cast<uint64_t>((sinceFirst * scale + kUnitsPerSecond / 2) / kUnitsPerSecond);
}

}  // namespace

CMp4FileWriter::~CMp4FileWriter() { Close(); }

int CMp4FileWriter::Create(const char* path) {
  Close();
  m_file = MP4Create(path, 0);
  if (m_file == MP4_INVALID_FILE_HANDLE) return -1;
  if (!MP4SetTimeScale(m_file, kVideoScale)) {
    MP4Close(m_file, 0);
    m_file = MP4_INVALID_FILE_HANDLE;
    return -1;
  }
  return 0;
}

int CMp4FileWriter::AddVideoTrack(const uint8_t* sps, int spsLength, const uint8_t* pps,
                                  int ppsLength, int width, int height, int fps) {
  if (m_file == MP4_INVALID_FILE_HANDLE || sps == nullptr || spsLength < 4 || pps == nullptr ||
      ppsLength < 1 || fps <= 0)
    return -2;
  m_videoDefaultDuration = kVideoScale / static_cast<uint32_t>(fps);
  m_videoTrack = MP4AddH264VideoTrack(m_file, kVideoScale, m_videoDefaultDuration,
                                      static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                      sps[1], sps[2], sps[3], 3);
  if (m_videoTrack == MP4_INVALID_TRACK_ID) return -2;
  MP4SetVideoProfileLevel(m_file, 1);
  MP4AddH264SequenceParameterSet(m_file, m_videoTrack, sps, static_cast<uint16_t>(spsLength));
  MP4AddH264PictureParameterSet(m_file, m_videoTrack, pps, static_cast<uint16_t>(ppsLength));
  return 0;
}

int CMp4FileWriter::AddAudioTrack(const uint8_t* config, int length) {
  if (m_file == MP4_INVALID_FILE_HANDLE || length < 0) return -3;
  m_audioTrack = MP4AddAudioTrack(m_file, kAudioScale, 1000, MP4_MPEG4_AUDIO_TYPE);
  if (m_audioTrack == MP4_INVALID_TRACK_ID) return -3;
  MP4SetAudioProfileLevel(m_file, 2);
  if (!MP4SetTrackESConfiguration(m_file, m_audioTrack, config, static_cast<uint32_t>(length)))
    return -3;
  return 0;
}

int CMp4FileWriter::WriteVideoSample(const uint8_t* data, int length, int64_t time) {
  if (data == nullptr || length < 5) return -5;
  const bool sync = (data[4] & 0x1F) == 5;
  return Put(m_video, m_videoTrack, kVideoScale, data, length, time, sync) ? 0 : -5;
}

int CMp4FileWriter::WriteAudioSample(const uint8_t* data, int length, int64_t time) {
  if (data == nullptr || length <= 0) return 0;
  m_audio.lastSeen = std::max(m_audio.lastSeen, time);
  // The track's first frame is kept whatever its size: it anchors the track at the start of the
  // recording, so sound that begins after a silence keeps its place against the picture.
  if (length < kShortestAudioFrame && !m_audio.first) return 0;
  return Put(m_audio, m_audioTrack, kAudioScale, data, length, time, true) ? 0 : -6;
}

bool CMp4FileWriter::Put(Held& held, MP4TrackId track, uint32_t scale, const uint8_t* data,
                         int length, int64_t time, bool sync) {
  if (m_file == MP4_INVALID_FILE_HANDLE || track == MP4_INVALID_TRACK_ID) return false;
  if (held.pending && time == held.time) {  // another part of the same picture or block
    held.bytes.insert(held.bytes.end(), data, data + length);
    held.sync = held.sync || sync;
    return true;
  }
  if (held.first) {
    held.first = false;
    held.firstTime = time;
  }
  bool ok = true;
  uint64_t position = PositionOf(time - held.firstTime, scale);
  if (held.pending) {
    // A time stamp that goes back (or rounds onto the held one) still moves on by one unit.
    const uint64_t duration = position > held.position ? position - held.position : 1;
    ok = Flush(held, track, duration);
    position = held.position + duration;
  }
  held.pending = true;
  held.time = time;
  held.position = position;
  held.sync = sync;
  held.bytes.assign(data, data + length);
  return ok;
}

bool CMp4FileWriter::Flush(Held& held, MP4TrackId track, uint64_t duration) {
  held.pending = false;
  held.lastDuration = duration;
  return MP4WriteSample(m_file, track, held.bytes.data(), static_cast<uint32_t>(held.bytes.size()),
                        duration, 0, held.sync);
}

void CMp4FileWriter::Close() {
  if (m_file == MP4_INVALID_FILE_HANDLE) return;
  if (m_video.pending)
    Flush(m_video, m_videoTrack,
          m_video.lastDuration ? m_video.lastDuration : m_videoDefaultDuration);
  if (m_audio.pending) {
    // The last frame also covers the short frames that came after it.
    uint64_t duration = m_audio.lastDuration ? m_audio.lastDuration : kAudioFrameDuration;
    if (m_audio.lastSeen > m_audio.time)
      duration += PositionOf(m_audio.lastSeen - m_audio.firstTime, kAudioScale) - m_audio.position;
    Flush(m_audio, m_audioTrack, duration);
  }
  MP4Close(m_file, 0);
  m_file = MP4_INVALID_FILE_HANDLE;
  m_videoTrack = m_audioTrack = MP4_INVALID_TRACK_ID;
  m_video = Held{};
  m_audio = Held{};
}
