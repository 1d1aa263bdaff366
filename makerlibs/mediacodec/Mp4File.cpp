/*
 * Implements an MP4 writer interface of MP4* calls on libavformat's mp4 muxer. A File owns the
 * output context and one Track per stream, and track ids are the track's index plus one. Video
 * tracks gather SPS and PPS sets and audio tracks an AudioSpecificConfig, and these become stream
 * extradata. WriteHeader runs on the first MP4WriteSample or at MP4Close, and fails unless every
 * track has its configuration, so all tracks must be added and configured before any sample is
 * written. Each sample's timestamps are derived from the track's running position, and MP4Close
 * writes the trailer only if the header was written.
 */
#include "mediacodec/Mp4File.h"

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct Track {
  AVStream* stream = nullptr;
  bool video = false;
  uint32_t timeScale = 1;
  uint64_t position = 0;  // where the next sample starts, in timeScale units
  // lengthSizeMinusOne 3 means 4-byte length prefixes on each NAL unit.
  uint8_t profile = 0, compatibility = 0, level = 0, lengthSizeMinusOne = 3;
  std::vector<std::vector<uint8_t>> sps, pps;
  std::vector<uint8_t> audioConfig;
};

// failed is sticky: once a header check or write fails, every later WriteHeader call returns
// false.
struct File {
  AVFormatContext* context = nullptr;
  std::vector<Track> tracks;  // track id - 1
  bool headerWritten = false;
  bool failed = false;
};

File* AsFile(MP4FileHandle handle) { return static_cast<File*>(handle); }

// Ids are 1-based; 0 or an id past the last track gives nullptr.
Track* TrackOf(MP4FileHandle handle, MP4TrackId id) {
  File* file = AsFile(handle);
  if (file == nullptr || id == 0 || id > file->tracks.size()) return nullptr;
  return &file->tracks[id - 1];
}

// Writes the low 16 bits big-endian.
void PutBig16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// The avcC record: the muxer then takes the samples' length-prefixed NAL units as they are.
std::vector<uint8_t> AvcConfig(const Track& t) {
  // Layout: version 1, profile, compatibility, level, six reserved one bits with the 2-bit length
  // size, three reserved one bits with a 5-bit SPS count, each SPS behind a 16-bit length, a PPS
  // count byte, then each PPS behind a 16-bit length. One 10-byte SPS and one 4-byte PPS give 6 +
  // 12 + 1 + 6 = 25 bytes.
  std::vector<uint8_t> out{1,
                           t.profile,
                           t.compatibility,
                           t.level,
                           static_cast<uint8_t>(0xFC | t.lengthSizeMinusOne),
                           static_cast<uint8_t>(0xE0 | (t.sps.size() & 0x1F))};
  for (const auto& s : t.sps) {
    PutBig16(out, s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
  out.push_back(static_cast<uint8_t>(t.pps.size()));
  for (const auto& p : t.pps) {
    PutBig16(out, p.size());
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// Replaces any previous extradata; the extra zeroed padding bytes are what FFmpeg expects after
// extradata.
bool SetExtradata(AVCodecParameters* par, const std::vector<uint8_t>& bytes) {
  av_freep(&par->extradata);
  par->extradata_size = 0;
  par->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (par->extradata == nullptr) return false;
  std::copy(bytes.begin(), bytes.end(), par->extradata);
  par->extradata_size = static_cast<int>(bytes.size());
  return true;
}

bool WriteHeader(File* file) {
  if (file->headerWritten) return true;
  if (file->failed || file->tracks.empty()) return false;
  // Video needs at least one SPS and one PPS, which are packed into avcC only now; audio needs its
  // ES configuration. If any track lacks its configuration, the file is marked failed.
  for (Track& t : file->tracks) {
    bool ok =
        t.video ? !t.sps.empty() && !t.pps.empty() && SetExtradata(t.stream->codecpar, AvcConfig(t))
                : !t.audioConfig.empty();
    if (!ok) {
      file->failed = true;
      return false;
    }
  }
  if (avformat_write_header(file->context, nullptr) < 0) {
    file->failed = true;
    return false;
  }
  file->headerWritten = true;
  return true;
}

// The MPEG-4 sampling-frequency index table; AudioSpecificConfig indexes 0 to 12 map here.
constexpr int kAacSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};

}  // namespace

MP4FileHandle MP4Create(const char* fileName, uint32_t) {
  if (fileName == nullptr) return MP4_INVALID_FILE_HANDLE;
  auto file = std::make_unique<File>();
  // If either step fails, the unique_ptr frees the File; the context is freed explicitly once it
  // exists.
  if (avformat_alloc_output_context2(&file->context, nullptr, "mp4", fileName) < 0)
    return MP4_INVALID_FILE_HANDLE;
  if (avio_open(&file->context->pb, fileName, AVIO_FLAG_WRITE) < 0) {
    avformat_free_context(file->context);
    return MP4_INVALID_FILE_HANDLE;
  }
  return file.release();
}

bool MP4SetTimeScale(MP4FileHandle file, uint32_t timeScale) {
  // Only validates; each track keeps its own time scale.
  return AsFile(file) != nullptr && timeScale != 0;  // the movie scale is the muxer's own
}

MP4TrackId MP4AddH264VideoTrack(MP4FileHandle handle, uint32_t timeScale,
                                MP4Duration sampleDuration, uint16_t width, uint16_t height,
                                uint8_t profile, uint8_t compatibility, uint8_t level,
                                uint8_t lengthSizeMinusOne) {
  File* file = AsFile(handle);
  if (file == nullptr || file->headerWritten || timeScale == 0 || width == 0 || height == 0)
    return MP4_INVALID_TRACK_ID;
  AVStream* stream = avformat_new_stream(file->context, nullptr);
  if (stream == nullptr) return MP4_INVALID_TRACK_ID;
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_H264;
  stream->codecpar->width = width;
  stream->codecpar->height = height;
  // A request only: the muxer may choose another time base when the header is written, which is
  // why MP4WriteSample reads stream->time_base back for each sample.
  stream->time_base = AVRational{1, static_cast<int>(timeScale)};
  // For example, 90000 / 3000 gives 30 frames per second.
  if (sampleDuration != 0)
    stream->avg_frame_rate =
        AVRational{static_cast<int>(timeScale), static_cast<int>(sampleDuration)};
  Track t;
  t.stream = stream;
  t.video = true;
  t.timeScale = timeScale;
  t.profile = profile;
  t.compatibility = compatibility;
  t.level = level;
  t.lengthSizeMinusOne = lengthSizeMinusOne & 3;
  file->tracks.push_back(std::move(t));
  // The new track's id is its index plus one.
  return static_cast<MP4TrackId>(file->tracks.size());
}

void MP4SetVideoProfileLevel(MP4FileHandle, uint8_t) {}

void MP4AddH264SequenceParameterSet(MP4FileHandle file, MP4TrackId track, const uint8_t* sps,
                                    uint16_t length) {
  Track* t = TrackOf(file, track);
  if (t != nullptr && t->video && sps != nullptr && length > 0)
    t->sps.emplace_back(sps, sps + length);
}

void MP4AddH264PictureParameterSet(MP4FileHandle file, MP4TrackId track, const uint8_t* pps,
                                   uint16_t length) {
  Track* t = TrackOf(file, track);
  if (t != nullptr && t->video && pps != nullptr && length > 0)
    t->pps.emplace_back(pps, pps + length);
}

MP4TrackId MP4AddAudioTrack(MP4FileHandle handle, uint32_t timeScale, MP4Duration,
                            uint8_t audioType) {
  File* file = AsFile(handle);
  // Only the MPEG-4 audio type is accepted; the sample duration argument is ignored.
  if (file == nullptr || file->headerWritten || timeScale == 0 || audioType != MP4_MPEG4_AUDIO_TYPE)
    return MP4_INVALID_TRACK_ID;
  AVStream* stream = avformat_new_stream(file->context, nullptr);
  if (stream == nullptr) return MP4_INVALID_TRACK_ID;
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_AAC;
  stream->time_base = AVRational{1, static_cast<int>(timeScale)};
  Track t;
  t.stream = stream;
  t.timeScale = timeScale;
  file->tracks.push_back(std::move(t));
  return static_cast<MP4TrackId>(file->tracks.size());
}

void MP4SetAudioProfileLevel(MP4FileHandle, uint8_t) {}

bool MP4SetTrackESConfiguration(MP4FileHandle file, MP4TrackId track, const uint8_t* config,
                                uint32_t length) {
  Track* t = TrackOf(file, track);
  if (t == nullptr || t->video || config == nullptr || length < 2 || AsFile(file)->headerWritten)
    return false;
  // AudioSpecificConfig: object type (5 bits), rate index (4), channel configuration (4).
  const int rateIndex = ((config[0] & 0x07) << 1) | (config[1] >> 7);
  const int channels = (config[1] >> 3) & 0x0F;
  // Indexes 13 to 15 and channel configuration 0 are rejected.
  if (rateIndex >= static_cast<int>(std::size(kAacSampleRates)) || channels == 0) return false;
  AVCodecParameters* par = t->stream->codecpar;
  par->sample_rate = kAacSampleRates[rateIndex];
  av_channel_layout_default(&par->ch_layout, channels);
  par->frame_size = 1024;
  if (!SetExtradata(par, std::vector<uint8_t>(config, config + length))) return false;
  // Kept so that WriteHeader can see the audio track has been configured.
  t->audioConfig.assign(config, config + length);
  return true;
}

bool MP4WriteSample(MP4FileHandle handle, MP4TrackId track, const uint8_t* bytes, uint32_t length,
                    MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample) {
  File* file = AsFile(handle);
  Track* t = TrackOf(handle, track);
  // The first sample on any track writes the header.
  if (t == nullptr || bytes == nullptr || length == 0 || !WriteHeader(file)) return false;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr || av_new_packet(packet, static_cast<int>(length)) < 0) {
    av_packet_free(&packet);
    return false;
  }
  std::copy(bytes, bytes + length, packet->data);
  // Converted from the absolute position, so per-sample rounding never adds up.
  const AVRational scale{1, static_cast<int>(t->timeScale)};
  const AVRational out = t->stream->time_base;
  const int64_t start = static_cast<int64_t>(t->position);
  const int64_t end = static_cast<int64_t>(t->position + duration);
  packet->dts = av_rescale_q(start, scale, out);
  // The presentation time is the decode time plus the rendering (composition) offset.
  packet->pts = av_rescale_q(start + static_cast<int64_t>(renderingOffset), scale, out);
  packet->duration = av_rescale_q(end, scale, out) - packet->dts;
  packet->stream_index = t->stream->index;
  if (isSyncSample) packet->flags |= AV_PKT_FLAG_KEY;
  // av_write_frame hands the packet straight to the muxer without libavformat's interleaving
  // queue.
  const bool ok = av_write_frame(file->context, packet) >= 0;
  av_packet_free(&packet);
  // The position advances only after a successful write, so a failed sample does not shift later
  // timestamps.
  if (ok) t->position += duration;
  return ok;
}

void MP4Close(MP4FileHandle handle, uint32_t) {
  File* file = AsFile(handle);
  if (file == nullptr) return;
  // Writes the header now if no sample has been written; the trailer is written only when a header
  // exists.
  if (WriteHeader(file)) av_write_trailer(file->context);
  // The I/O context is closed and nulled before the format context is freed.
  avio_closep(&file->context->pb);
  avformat_free_context(file->context);
  delete file;
}
