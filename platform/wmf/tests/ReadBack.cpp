// Reads a written file back with libavformat and decodes its pictures.
#include "wmftest/ReadBack.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace wmftest {

namespace {

// Mean colour of the picture's rows [0, rows).
Rgb MeanColour(const AVFrame* frame, int rows, SwsContext** scaler) {
  *scaler = sws_getCachedContext(
      *scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
      frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // The scaler keeps the picture's size and converts to packed RGB24, so each row is exactly
  // width*3 bytes with no padding, which is the single stride passed below.
  std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
  uint8_t* planes[1] = {rgb.data()};
  int strides[1] = {frame->width * 3};
  sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
  std::array<double, 3> sum{};
  // Only the first `rows` rows are summed. For a 160x120 frame with rows 60, end = 160*60*3 =
  // 28800 bytes, which is 9600 pixels.
  const size_t end = static_cast<size_t>(frame->width) * rows * 3;
  for (size_t i = 0; i < end; i += 3)
    for (int c = 0; c < 3; ++c) sum[c] += rgb[i + c];
  // n is the pixel count, so `rows` must be at least 1 or the means divide by zero.
  const double n = static_cast<double>(end / 3);
  // The casts truncate each channel mean toward zero.
  return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

std::string Tag(AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
  // A missing key reads as an empty string, the same as an empty tag.
  return e != nullptr ? e->value : "";
}

}  // namespace

ReadBack ReadFile(const std::filesystem::path& file) {
  ReadBack r;
  AVFormatContext* fc = nullptr;
  // On an open or probe failure the result comes back with `opened` still false and every other
  // field at its default.
  if (avformat_open_input(&fc, file.string().c_str(), nullptr, nullptr) < 0) return r;
  if (avformat_find_stream_info(fc, nullptr) < 0) {
    avformat_close_input(&fc);
    return r;
  }
  r.opened = true;
  // duration is in AV_TIME_BASE units (microseconds), so 2500000 gives 2.5 seconds; an unknown or
  // non-positive duration reads as 0.
  r.seconds = fc->duration > 0 ? fc->duration / static_cast<double>(AV_TIME_BASE) : 0;
  r.title = Tag(fc->metadata, "title");
  r.comment = Tag(fc->metadata, "comment");
  int video = -1;
  // With several streams of one kind, the last one's facts win and `video` indexes the last video
  // stream.
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream* st = fc->streams[i];
    const AVCodecParameters* p = st->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = static_cast<int>(i);
      r.videoCodec = avcodec_get_name(p->codec_id);
      r.width = p->width;
      r.height = p->height;
      // avg_frame_rate has a zero numerator when unknown; r_frame_rate is used then.
      r.fps = av_q2d(st->avg_frame_rate.num != 0 ? st->avg_frame_rate : st->r_frame_rate);
      r.videoId = st->id;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      r.audioCodec = avcodec_get_name(p->codec_id);
      r.sampleRate = p->sample_rate;
      r.channels = p->ch_layout.nb_channels;
      r.audioId = st->id;
    }
  }
  if (video >= 0) {
    const AVCodec* codec = avcodec_find_decoder(fc->streams[video]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fc->streams[video]->codecpar);
    // If the decoder does not open, frames stays 0 but the stream facts gathered above are still
    // returned.
    if (avcodec_open2(dec, codec, nullptr) == 0) {
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      SwsContext* scaler = nullptr;
      // Drains every frame the decoder has ready. The first frame also records its top-half mean,
      // and each frame overwrites lastMean, so it ends as the final frame's.
      const auto take = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
          const Rgb mean = MeanColour(frame, frame->height, &scaler);
          if (r.frames == 0) {
            r.firstMean = mean;
            r.firstTopMean = MeanColour(frame, frame->height / 2, &scaler);
          }
          r.lastMean = mean;
          ++r.frames;
        }
      };
      while (av_read_frame(fc, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(dec, packet) == 0) take();
        av_packet_unref(packet);
      }
      // A null packet puts the decoder into draining, so frames it held back come out in the last
      // take().
      avcodec_send_packet(dec, nullptr);
      take();
      sws_freeContext(scaler);
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
    avcodec_free_context(&dec);
  }
  avformat_close_input(&fc);
  return r;
}

}  // namespace wmftest
