#pragma once
// The MP4 file calls the recorder writes through, over libavformat's MP4 muxer. Tracks and their
// decoder configuration are gathered first; the file header goes out with the first sample (or
// at close). Time stamps are kept per track in the time scale the track was added with.
#include <cstdint>

using MP4FileHandle = void*;
using MP4TrackId = uint32_t;
using MP4Duration = uint64_t;
constexpr MP4FileHandle MP4_INVALID_FILE_HANDLE = nullptr;
constexpr MP4TrackId MP4_INVALID_TRACK_ID = 0;
constexpr uint8_t MP4_MPEG4_AUDIO_TYPE = 0x40;

MP4FileHandle MP4Create(const char* fileName, uint32_t flags);
bool MP4SetTimeScale(MP4FileHandle file, uint32_t timeScale);
MP4TrackId MP4AddH264VideoTrack(MP4FileHandle file, uint32_t timeScale, MP4Duration sampleDuration,
                                uint16_t width, uint16_t height, uint8_t profile,
                                uint8_t compatibility, uint8_t level, uint8_t lengthSizeMinusOne);
void MP4SetVideoProfileLevel(MP4FileHandle file, uint8_t value);
void MP4AddH264SequenceParameterSet(MP4FileHandle file, MP4TrackId track, const uint8_t* sps,
                                    uint16_t length);
void MP4AddH264PictureParameterSet(MP4FileHandle file, MP4TrackId track, const uint8_t* pps,
                                   uint16_t length);
MP4TrackId MP4AddAudioTrack(MP4FileHandle file, uint32_t timeScale, MP4Duration sampleDuration,
                            uint8_t audioType);
void MP4SetAudioProfileLevel(MP4FileHandle file, uint8_t value);
// The AudioSpecificConfig of an AAC track; false when it is not one.
bool MP4SetTrackESConfiguration(MP4FileHandle file, MP4TrackId track, const uint8_t* config,
                                uint32_t length);
// The sample starts where the track's previous samples end and lasts `duration`.
bool MP4WriteSample(MP4FileHandle file, MP4TrackId track, const uint8_t* bytes, uint32_t length,
                    MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample);
void MP4Close(MP4FileHandle file, uint32_t flags);
