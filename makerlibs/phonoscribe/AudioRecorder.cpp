/*
 * Records a capture device into an MP3 file through libavcodec's LAME encoder and libavformat's
 * MP3 muxer. StartRecord opens the device as 16-bit PCM at kRate and kChannels, has a Session's
 * Open set up the encoder, stream and file header, then runs Session::Run on a thread of its own.
 * Run reads interleaved blocks, splits them into planar frames and encodes them, and Drain writes
 * the packets. StopRecoed aborts the input so Run's read fails, joins the thread and destroys the
 * Session, whose destructor writes the trailer.
 */
#include "phonoscribe/AudioRecorder.h"

#include <atomic>
#include <thread>
#include <vector>

#include "dsound/PcmStream.h"
#include "dsound/SoundDevices.h"
#include "win32/Strings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The capture format and the encoder share this rate and channel count, so samples pass through
// unconverted.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

}  // namespace

struct IAudioRecorder::Session {
  std::unique_ptr<dsound::PcmInput> input;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The next frame's first sample, counted in the codec's 1/kRate time base.
  int64_t pts = 0;
  bool headerWritten = false;
  std::thread thread;

  // Runs once the thread has ended or never started, and also after a failed Open, on whatever
  // Open had allocated.
  ~Session() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format != nullptr) {
      if (headerWritten) av_write_trailer(format);
      avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  bool Open(const std::string& path) {
    const AVCodec* mp3 = avcodec_find_encoder_by_name("libmp3lame");
    if (mp3 == nullptr) return false;
    if (avformat_alloc_output_context2(&format, nullptr, "mp3", path.c_str()) < 0) return false;
    if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    codec = avcodec_alloc_context3(mp3);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    stream = avformat_new_stream(format, nullptr);
    if (codec == nullptr || frame == nullptr || packet == nullptr || stream == nullptr)
      return false;
    // Planar: each channel has its own plane, which Run fills from the interleaved capture blocks.
    codec->sample_fmt = AV_SAMPLE_FMT_S16P;
    codec->sample_rate = kRate;
    av_channel_layout_default(&codec->ch_layout, kChannels);
    codec->bit_rate = 128000;
    codec->time_base = AVRational{1, kRate};
    if (avcodec_open2(codec, mp3, nullptr) < 0) return false;
    if (avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
    stream->time_base = codec->time_base;
    frame->format = codec->sample_fmt;
    // The encoder's frame size is known only after avcodec_open2 and sets how many samples Run
    // reads per block.
    frame->nb_samples = codec->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    headerWritten = avformat_write_header(format, nullptr) >= 0;
    return headerWritten;
  }

  void Drain() {
    while (avcodec_receive_packet(codec, packet) >= 0) {
      // The muxer may change the stream's time base when it writes the header, so packet times are
      // converted from the codec's.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_write_frame(format, packet);
      av_packet_unref(packet);
    }
  }

  // Reads one encoder frame of sound at a time until the input is aborted.
  void Run() {
    // With a frame_size of 1152 the block holds 2304 values, left and right alternating.
    std::vector<int16_t> pcm(static_cast<size_t>(codec->frame_size) * kChannels);
    while (input->Read(pcm.data(), pcm.size() * sizeof(int16_t))) {
      // The encoder may still hold the previous frame's buffers.
      if (av_frame_make_writable(frame) < 0) break;
      auto* left = reinterpret_cast<int16_t*>(frame->data[0]);
      auto* right = reinterpret_cast<int16_t*>(frame->data[1]);
      for (int i = 0; i < codec->frame_size; ++i) {
        left[i] = pcm[static_cast<size_t>(i) * 2];
        right[i] = pcm[static_cast<size_t>(i) * 2 + 1];
      }
      frame->pts = pts;
      // With a frame_size of 1152, frames start at 0, 1152, 2304, so the time stamps follow the
      // samples read.
      pts += codec->frame_size;
      if (avcodec_send_frame(codec, frame) < 0) break;
      Drain();
    }
    // A null frame flushes the encoder, so the frames it still holds reach the file.
    avcodec_send_frame(codec, nullptr);
    Drain();
  }
};

IAudioRecorder::IAudioRecorder() = default;

IAudioRecorder::~IAudioRecorder() { StopRecoed(); }

void IAudioRecorder::SetAudioDevName(const std::wstring& name) { m_device = name; }

bool IAudioRecorder::StartRecord(const std::wstring& path) {
  StopRecoed();
  dsound::SoundDevice device;
  if (m_device.empty())
    device = dsound::DefaultCaptureDevice();
  else if (!dsound::FindCaptureDevice(m_device, &device))
    return false;
  auto session = std::make_unique<Session>();
  session->input = dsound::OpenPcmInput(device, {kRate, kChannels, 16});
  // On failure the session is destroyed here, freeing what Open allocated, and no thread is
  // started.
  if (session->input == nullptr || !session->Open(win32::ToUtf8(path))) return false;
  Session* s = session.get();
  // Moving the unique_ptr into m_session leaves the Session at the same address the thread uses.
  session->thread = std::thread([s] { s->Run(); });
  m_session = std::move(session);
  return true;
}

void IAudioRecorder::StopRecoed() {
  if (m_session == nullptr) return;
  // Makes Read return false, which ends Run's loop and its flush before the join.
  m_session->input->Abort();
  m_session->thread.join();
  m_session.reset();
}
