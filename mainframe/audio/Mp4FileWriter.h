#pragma once
// One MP4 file with an H.264 track (90000 per second) and an AAC track (8000 per second).
// Each track holds its newest sample back until the next one arrives: the sample then lasts
// until the next one's time stamp, positions are taken from the absolute time stamps (so no
// rounding adds up over a long recording), samples with equal time stamps become one, and the
// last sample keeps the duration of the one before it. AAC frames under 32 bytes are left out
// (the sample before them lasts over them), except the track's first.
#include <cstdint>
#include <vector>

#include "mediacodec/Mp4File.h"

class CMp4FileWriter {
 public:
  CMp4FileWriter() = default;
  ~CMp4FileWriter();
  CMp4FileWriter(const CMp4FileWriter&) = delete;
  CMp4FileWriter& operator=(const CMp4FileWriter&) = delete;

  int Create(const char* path);  // 0 or -1
  int AddVideoTrack(const uint8_t* sps, int spsLength, const uint8_t* pps, int ppsLength, int width,
                    int height, int fps);                // 0 or -2
  int AddAudioTrack(const uint8_t* config, int length);  // 0 or -3
  // Times in 100-ns units.
  int WriteVideoSample(const uint8_t* data, int length, int64_t time);  // 0 or -5
  int WriteAudioSample(const uint8_t* data, int length, int64_t time);  // 0 or -6
  void Close();

 private:
  struct Held {
    bool first = true;
    bool pending = false;
    int64_t firstTime = 0;
    int64_t time = 0;
    int64_t lastSeen = INT64_MIN;  // the newest time offered, written or not
    uint64_t position = 0;         // the held sample's start in the track's scale
    uint64_t lastDuration = 0;
    bool sync = false;
    std::vector<uint8_t> bytes;
  };
  bool Put(Held& held, MP4TrackId track, uint32_t scale, const uint8_t* data, int length,
           int64_t time, bool sync);
  bool Flush(Held& held, MP4TrackId track, uint64_t duration);

  MP4FileHandle m_file = MP4_INVALID_FILE_HANDLE;
  MP4TrackId m_videoTrack = MP4_INVALID_TRACK_ID;
  MP4TrackId m_audioTrack = MP4_INVALID_TRACK_ID;
  uint64_t m_videoDefaultDuration = 6000;
  Held m_video;
  Held m_audio;
};
