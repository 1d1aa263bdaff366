// The writer: inputs converted to the profile's formats (libswscale, libswresample), encoded
// with libavcodec's WMV2 and WMA2 encoders and muxed into ASF by libavformat.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Objects.h"
#include "win32/Error.h"
#include "win32/Strings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace wmf {
namespace {

// The av_*_free functions take a pointer to the pointer. Each deleter passes the address of its
// own copy, which the free function then nulls.
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// How an input picture lies in a sample: pixel format, plane order and row direction.
struct PictureLayout {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool planar = false;
  bool swapChroma = false;  // V plane before U
  int chromaShift = 0;      // 1 for 4:2:0, 2 for 4:1:0
  int bytesPerPixel = 0;    // packed formats
  bool rgb = false;         // rows bottom-up unless the height is negative
};

// Maps an input subtype to the pixel format that libswscale reads, plus how its planes and rows
// are laid out. YV12 and IYUV share YUV420P and differ only in swapChroma. An unlisted subtype
// gives AV_PIX_FMT_NONE.
PictureLayout LayoutOf(REFGUID subtype) {
  if (subtype == MEDIASUBTYPE_IYUV) return {AV_PIX_FMT_YUV420P, true, false, 1, 0, false};
  if (subtype == MEDIASUBTYPE_YV12) return {AV_PIX_FMT_YUV420P, true, true, 1, 0, false};
  if (subtype == MEDIASUBTYPE_YVU9) return {AV_PIX_FMT_YUV410P, true, true, 2, 0, false};
  if (subtype == MEDIASUBTYPE_YUY2) return {AV_PIX_FMT_YUYV422, false, false, 0, 2, false};
  if (subtype == MEDIASUBTYPE_UYVY) return {AV_PIX_FMT_UYVY422, false, false, 0, 2, false};
  if (subtype == MEDIASUBTYPE_YVYU) return {AV_PIX_FMT_YVYU422, false, false, 0, 2, false};
  if (subtype == MEDIASUBTYPE_RGB32) return {AV_PIX_FMT_BGR0, false, false, 0, 4, true};
  if (subtype == MEDIASUBTYPE_RGB24) return {AV_PIX_FMT_BGR24, false, false, 0, 3, true};
  if (subtype == MEDIASUBTYPE_RGB565) return {AV_PIX_FMT_RGB565LE, false, false, 0, 2, true};
  if (subtype == MEDIASUBTYPE_RGB555) return {AV_PIX_FMT_RGB555LE, false, false, 0, 2, true};
  return {};
}

// One input for each profile stream, in profile order. `set` becomes true only when SetInputProps
// accepts a type, and BeginWriting refuses to start until every input is set.
struct Input {
  StreamSettings stream;
  MediaTypeData type;  // what SetInputProps accepted
  bool set = false;
};

// One stream of an open file: its encoder and what feeds it.
struct Track {
  // The stream is created in, and owned by, the format context, so freeing that context frees it.
  AVStream* st = nullptr;
  CodecPtr enc;
  FramePtr frame;
  // video
  SwsContext* scaler = nullptr;
  // Starts at -1 so that a first frame with pts 0 passes the "slot already written" test.
  int64_t lastPts = -1;
  REFERENCE_TIME frameTime = 0;
  // audio
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  // Stays -1 until the first audio sample arrives, and that sample's time then becomes the
  // starting sample index.
  int64_t nextPts = -1;

  // The encoder and frame are freed by their smart pointers. Only the raw libswscale,
  // libswresample and FIFO handles need freeing here.
  ~Track() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    if (fifo != nullptr) av_audio_fifo_free(fifo);
  }
};

class Writer final : public Object<IWMWriter, IWMHeaderInfo, IWMWriterAdvanced2> {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IWMWriter)
      return Give(static_cast<IWMWriter*>(this), object);
    if (iid == IID_IWMHeaderInfo) return Give(static_cast<IWMHeaderInfo*>(this), object);
    // Both interfaces get the IWMWriterAdvanced2 pointer, because that interface extends
    // IWMWriterAdvanced.
    if (iid == IID_IWMWriterAdvanced || iid == IID_IWMWriterAdvanced2)
      return Give(static_cast<IWMWriterAdvanced2*>(this), object);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return Object::AddRef(); }
  ULONG Release() override { return Object::Release(); }

  HRESULT SetProfile(IWMProfile* profile) override {
    // Only this library's Profile is accepted, since the writer needs its settings and not just
    // the interface.
    auto* p = dynamic_cast<Profile*>(profile);
    if (p == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    if (oc_ != nullptr) return NS_E_INVALID_REQUEST;
    // Replaces the inputs entirely, which also discards any types that SetInputProps had accepted
    // earlier.
    inputs_.clear();
    for (StreamSettings& s : p->Streams()) inputs_.push_back({std::move(s), {}, false});
    return S_OK;
  }

  HRESULT SetOutputFilename(LPCWSTR name) override {
    if (name == nullptr) return E_POINTER;
    if (*name == L'\0') return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    if (oc_ != nullptr) return NS_E_INVALID_REQUEST;
    file_ = name;
    return S_OK;
  }

  HRESULT GetInputCount(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *count = static_cast<DWORD>(inputs_.size());
    return S_OK;
  }

  HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override {
    if (props == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (input >= inputs_.size()) return NS_E_INVALID_INPUT_NUMBER;
    const Input& in = inputs_[input];
    MediaTypeData type = in.type;
    // Before a type has been set, the caller gets an empty type with only the major type filled
    // in.
    if (!in.set) type.head.majortype = in.stream.streamType;
    *props = new InputProps(in.stream.connection, type);
    return S_OK;
  }

  HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override {
    auto* p = dynamic_cast<InputProps*>(props);
    if (p == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    if (input >= inputs_.size()) return NS_E_INVALID_INPUT_NUMBER;
    if (oc_ != nullptr) return NS_E_INVALID_REQUEST;
    Input& in = inputs_[input];
    // Rejected types leave the earlier accepted type, and `set`, unchanged.
    if (!Acceptable(in.stream.streamType, p->Type())) return NS_E_INVALID_INPUT_FORMAT;
    in.type = p->Type();
    in.set = true;
    return S_OK;
  }

  HRESULT GetInputFormatCount(DWORD input, DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (input >= inputs_.size()) return NS_E_INVALID_INPUT_NUMBER;
    *count = static_cast<DWORD>(InputFormats(inputs_[input].stream.streamType).size());
    return S_OK;
  }

  HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) override {
    if (props == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    if (input >= inputs_.size()) return NS_E_INVALID_INPUT_NUMBER;
    auto formats = InputFormats(inputs_[input].stream.streamType);
    if (format >= formats.size()) return E_INVALIDARG;
    *props = new InputProps(inputs_[input].stream.connection, std::move(formats[format]));
    return S_OK;
  }

  HRESULT BeginWriting() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (oc_ != nullptr) return NS_E_INVALID_REQUEST;
    // A profile with no streams also gives this error, because inputs_ is then empty.
    if (inputs_.empty()) return NS_E_NO_PROFILE;
    if (file_.empty()) return NS_E_INVALID_REQUEST;
    for (const Input& in : inputs_)
      if (!in.set) return NS_E_INVALID_REQUEST;
    // Open builds its state step by step. If it fails, Close frees whatever was made, so a later
    // BeginWriting can try again.
    const HRESULT hr = Open();
    if (FAILED(hr)) Close();
    return hr;
  }

  HRESULT EndWriting() override {
    std::lock_guard<std::mutex> hold(lock_);
    if (oc_ == nullptr) return NS_E_INVALID_REQUEST;
    HRESULT hr = S_OK;
    // Every track is drained even after one fails, so the rest still reach the file. Any failure
    // turns the result into E_FAIL.
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (FAILED(Drain(i))) hr = E_FAIL;
    // The trailer is written only after draining, so packets still held by the encoders are
    // written before the file is finished.
    if (av_write_trailer(oc_) < 0) hr = E_FAIL;
    Close();
    return hr;
  }

  HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override {
    if (sample == nullptr) return E_POINTER;
    *sample = new Buffer(size);
    return S_OK;
  }

  HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override {
    if (sample == nullptr) return E_POINTER;
    BYTE* data = nullptr;
    DWORD length = 0;
    // The sample is read before the lock is taken. Its length, not its maximum, limits what is
    // converted.
    if (FAILED(sample->GetBuffer(&data)) || FAILED(sample->GetLength(&length))) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(lock_);
    if (oc_ == nullptr) return NS_E_INVALID_REQUEST;
    if (input >= inputs_.size()) return NS_E_INVALID_INPUT_NUMBER;
    // Any input that is not video is handled as audio, because Acceptable only lets video or audio
    // types through.
    if (inputs_[input].stream.streamType == MEDIATYPE_Video)
      return WriteVideo(input, static_cast<REFERENCE_TIME>(time), flags, data, length);
    return WriteAudio(input, static_cast<REFERENCE_TIME>(time), flags, data, length);
  }

  HRESULT SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                       WORD length) override {
    if (name == nullptr || (value == nullptr && length > 0)) return E_POINTER;
    // Only file-level text attributes reach the muxer.
    if (stream != 0 || type != WMT_TYPE_STRING) return E_INVALIDARG;
    // `length` counts bytes, so 12 bytes become 6 characters and an odd trailing byte is dropped.
    // The characters are copied as given, including any terminator the caller counted.
    std::wstring text(length / sizeof(WCHAR), L'\0');
    if (!text.empty()) std::memcpy(text.data(), value, text.size() * sizeof(WCHAR));
    std::lock_guard<std::mutex> hold(lock_);
    // Attributes can be set at any time, but they reach the file only when Open runs.
    attributes_[name] = std::move(text);
    return S_OK;
  }

  HRESULT GetAttributeByName(WORD* stream, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                             WORD* length) override {
    if (stream == nullptr || name == nullptr || type == nullptr || length == nullptr)
      return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    auto found = attributes_.find(name);
    if (*stream != 0 || found == attributes_.end()) return E_INVALIDARG;
    *type = WMT_TYPE_STRING;
    const auto bytes = static_cast<WORD>(found->second.size() * sizeof(WCHAR));
    // With a null `value`, this is a size query: it reports the byte count and succeeds. A buffer
    // that is too small also gets the needed count back.
    if (value == nullptr || *length < bytes) {
      *length = bytes;
      return value == nullptr ? S_OK : ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(value, found->second.data(), bytes);
    *length = bytes;
    return S_OK;
  }

  HRESULT SetLiveSource(BOOL live) override {
    // Only stored and reported back by IsRealTime. The encoding path never reads it.
    live_ = live != FALSE;
    return S_OK;
  }
  HRESULT IsRealTime(BOOL* realTime) override {
    if (realTime == nullptr) return E_POINTER;
    *realTime = live_ ? TRUE : FALSE;
    return S_OK;
  }
  // No per-input settings exist, so every name that is not null is refused.
  HRESULT GetInputSetting(DWORD, LPCWSTR name, WMT_ATTR_DATATYPE*, BYTE*, WORD*) override {
    return name == nullptr ? E_POINTER : E_INVALIDARG;
  }

 private:
  ~Writer() override {
    std::lock_guard<std::mutex> hold(lock_);
    // A writer released while still open gets its trailer written here, so the file is finished
    // even without EndWriting.
    if (oc_ != nullptr) {
      av_write_trailer(oc_);
      Close();
    }
  }

  // Accepts a type only if its major type matches the stream, its subtype is one of InputFormats,
  // and its format block is within range. Video must be FORMAT_VideoInfo, at most 8192 pixels each
  // way, and may have a negative (top-down) height. Audio must be 8- or 16-bit PCM with 1 to 8
  // channels. For audio, nBlockAlign must equal one frame's bytes: 2 channels at 16 bits need a
  // value of 4.
  static bool Acceptable(REFGUID streamType, const MediaTypeData& t) {
    if (t.head.majortype != streamType) return false;
    bool listed = false;
    for (const MediaTypeData& f : InputFormats(streamType))
      listed = listed || f.head.subtype == t.head.subtype;
    if (!listed) return false;
    if (streamType == MEDIATYPE_Video) {
      const auto* vih = t.FormatAs<VIDEOINFOHEADER>();
      return t.head.formattype == FORMAT_VideoInfo && vih != nullptr &&
             vih->bmiHeader.biWidth > 0 && vih->bmiHeader.biHeight != 0 &&
             vih->bmiHeader.biWidth <= 8192 && vih->bmiHeader.biHeight <= 8192 &&
             vih->bmiHeader.biHeight >= -8192;
    }
    const auto* wf = t.FormatAs<WAVEFORMATEX>();
    return t.head.formattype == FORMAT_WaveFormatEx && wf != nullptr &&
           wf->wFormatTag == WAVE_FORMAT_PCM && wf->nChannels >= 1 && wf->nChannels <= 8 &&
           wf->nSamplesPerSec >= 1000 && wf->nSamplesPerSec <= 384000 &&
           (wf->wBitsPerSample == 8 || wf->wBitsPerSample == 16) &&
           wf->nBlockAlign == wf->nChannels * wf->wBitsPerSample / 8;
  }

  HRESULT Open() {
    const std::string path = win32::ToUtf8(file_);
    // Only the context is made here. The file itself is opened after every encoder is ready, so a
    // codec failure leaves no file behind.
    if (avformat_alloc_output_context2(&oc_, nullptr, "asf", path.c_str()) < 0) return E_FAIL;
    for (const auto& [name, text] : attributes_) {
      // The muxer's names for the content description.
      const char* key = name == L"Title"         ? "title"
                        : name == L"Description" ? "comment"
                        : name == L"Author"      ? "author"
                        : name == L"Copyright"   ? "copyright"
                                                 : nullptr;
      if (key != nullptr) av_dict_set(&oc_->metadata, key, win32::ToUtf8(text).c_str(), 0);
    }
    // ASF numbers streams in the order they are added: add them by stream number.
    std::vector<size_t> order(inputs_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return inputs_[a].stream.number < inputs_[b].stream.number;
    });
    tracks_.clear();
    tracks_.resize(inputs_.size());
    for (size_t i : order) {
      tracks_[i] = std::make_unique<Track>();
      const HRESULT hr =
          inputs_[i].stream.streamType == MEDIATYPE_Video ? OpenVideo(i) : OpenAudio(i);
      if (FAILED(hr)) return hr;
    }
    // Every open failure is reported as a path error, whatever its cause.
    if (avio_open(&oc_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    // The header is written last because it needs every stream's parameters and the metadata set
    // above.
    if (avformat_write_header(oc_, nullptr) < 0) return E_FAIL;
    return S_OK;
  }

  HRESULT AddStream(Track& t, const AVCodec* codec, const StreamSettings& s) {
    // The flag must be set before avcodec_open2, because the encoder decides at open time where to
    // put its extradata.
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER) t.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    t.enc->bit_rate = s.bitrate;
    if (avcodec_open2(t.enc.get(), codec, nullptr) < 0) return E_FAIL;
    // The stream is added after the encoder opens, so codecpar copies the finished parameters,
    // including extradata and frame_size.
    t.st = avformat_new_stream(oc_, nullptr);
    if (t.st == nullptr) return E_OUTOFMEMORY;
    // This is only a starting value, since the muxer may choose its own time base in
    // avformat_write_header. Encode therefore rescales every packet.
    t.st->time_base = t.enc->time_base;
    if (avcodec_parameters_from_context(t.st->codecpar, t.enc.get()) < 0) return E_FAIL;
    t.frame.reset(av_frame_alloc());
    return t.frame != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT OpenVideo(size_t i) {
    Track& t = *tracks_[i];
    const StreamSettings& s = inputs_[i].stream;
    // The output size and frame rate come from the profile's format, not from the input, and
    // sws_scale resizes to match.
    const auto* out = s.type.FormatAs<VIDEOINFOHEADER>();
    if (out == nullptr || out->AvgTimePerFrame <= 0) return E_FAIL;
    // WMV3 in the profile; WMV2 is what libavcodec can write.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (codec == nullptr) return E_FAIL;
    t.enc.reset(avcodec_alloc_context3(codec));
    t.enc->width = out->bmiHeader.biWidth;
    t.enc->height = std::abs(out->bmiHeader.biHeight);
    t.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base is one frame long, so one pts step is one frame. With 10000000 units per
    // second, an AvgTimePerFrame of 400000 reduces to 1/25.
    av_reduce(&t.enc->time_base.num, &t.enc->time_base.den, out->AvgTimePerFrame, kUnitsPerSecond,
              1 << 30);
    t.enc->framerate = av_inv_q(t.enc->time_base);
    t.frameTime = out->AvgTimePerFrame;
    // The key-frame spacing is converted from time into frames. A spacing of 80000000 with
    // frameTime 400000 gives 200, a spacing shorter than one frame gives 1, and 0 keeps 12.
    t.enc->gop_size = s.keyFrameSpacing > 0
                          ? static_cast<int>(std::max<LONGLONG>(1, s.keyFrameSpacing / t.frameTime))
                          : 12;
    // Without B-frames, packets leave the encoder in the order the frames were sent.
    t.enc->max_b_frames = 0;
    HRESULT hr = AddStream(t, codec, s);
    if (FAILED(hr)) return hr;
    t.frame->format = t.enc->pix_fmt;
    t.frame->width = t.enc->width;
    t.frame->height = t.enc->height;
    // The frame is allocated once and reused for every picture. WriteVideo makes it writable again
    // before each conversion.
    return av_frame_get_buffer(t.frame.get(), 0) < 0 ? E_OUTOFMEMORY : S_OK;
  }

  HRESULT OpenAudio(size_t i) {
    Track& t = *tracks_[i];
    const StreamSettings& s = inputs_[i].stream;
    const auto* out = s.type.FormatAs<WAVEFORMATEX>();
    // The encoder format comes from the profile and the resampler input comes from the accepted
    // input type. The resampler turns interleaved U8 or S16 PCM into planar float at the profile's
    // rate and channel count.
    const auto* in = inputs_[i].type.FormatAs<WAVEFORMATEX>();
    if (out == nullptr || in == nullptr || out->nChannels == 0 || out->nSamplesPerSec == 0)
      return E_FAIL;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (codec == nullptr) return E_FAIL;
    t.enc.reset(avcodec_alloc_context3(codec));
    t.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    t.enc->sample_rate = static_cast<int>(out->nSamplesPerSec);
    av_channel_layout_default(&t.enc->ch_layout, out->nChannels);
    t.enc->time_base = {1, t.enc->sample_rate};
    HRESULT hr = AddStream(t, codec, s);
    if (FAILED(hr)) return hr;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, in->nChannels);
    const AVSampleFormat inFormat = in->wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    const int made =
        swr_alloc_set_opts2(&t.resampler, &t.enc->ch_layout, t.enc->sample_fmt, t.enc->sample_rate,
                            &inLayout, inFormat, static_cast<int>(in->nSamplesPerSec), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (made < 0 || swr_init(t.resampler) < 0) return E_FAIL;
    // frame_size is known only after avcodec_open2 inside AddStream, which is why this allocation
    // must come afterwards. Four frames is only the starting capacity, and WriteAudio grows it as
    // needed.
    t.fifo =
        av_audio_fifo_alloc(t.enc->sample_fmt, t.enc->ch_layout.nb_channels, t.enc->frame_size * 4);
    if (t.fifo == nullptr) return E_OUTOFMEMORY;
    t.frame->format = t.enc->sample_fmt;
    t.frame->nb_samples = t.enc->frame_size;
    av_channel_layout_copy(&t.frame->ch_layout, &t.enc->ch_layout);
    return av_frame_get_buffer(t.frame.get(), 0) < 0 ? E_OUTOFMEMORY : S_OK;
  }

  // Sends one frame (or the end, with null) and writes what the encoder gives back.
  HRESULT Encode(Track& t, AVFrame* frame) {
    int ret = avcodec_send_frame(t.enc.get(), frame);
    // AVERROR_EOF is tolerated so that sending the end marker to an already drained encoder still
    // collects any remaining packets.
    if (ret < 0 && ret != AVERROR_EOF) return E_FAIL;
    PacketPtr packet(av_packet_alloc());
    if (packet == nullptr) return E_OUTOFMEMORY;
    for (;;) {
      ret = avcodec_receive_packet(t.enc.get(), packet.get());
      // EAGAIN means the encoder needs more input, and EOF means it has nothing left. Both end the
      // loop without error.
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return S_OK;
      if (ret < 0) return E_FAIL;
      // Converts from the encoder's time base to the one the muxer settled on in
      // avformat_write_header.
      av_packet_rescale_ts(packet.get(), t.enc->time_base, t.st->time_base);
      packet->stream_index = t.st->index;
      if (av_interleaved_write_frame(oc_, packet.get()) < 0) return E_FAIL;
    }
  }

  // Describes the sample as planes and strides for sws_scale. For example, YV12 at 320x240 has
  // 76800 luma bytes and two 160x120 chroma planes of 19200 bytes, so it needs 115200 bytes, with
  // V at offset 76800 and U at 96000.
  HRESULT WriteVideo(size_t i, REFERENCE_TIME time, DWORD flags, const BYTE* data, DWORD length) {
    Track& t = *tracks_[i];
    const auto* vih = inputs_[i].type.FormatAs<VIDEOINFOHEADER>();
    const PictureLayout layout = LayoutOf(inputs_[i].type.head.subtype);
    const int width = vih->bmiHeader.biWidth;
    const int height = std::abs(vih->bmiHeader.biHeight);
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    size_t needed = 0;
    if (layout.planar) {
      const int cw = width >> layout.chromaShift, ch = height >> layout.chromaShift;
      const size_t luma = static_cast<size_t>(width) * height;
      const size_t chroma = static_cast<size_t>(cw) * ch;
      needed = luma + 2 * chroma;
      planes[0] = data;
      planes[layout.swapChroma ? 2 : 1] = data + luma;
      planes[layout.swapChroma ? 1 : 2] = data + luma + chroma;
      strides[0] = width;
      strides[1] = strides[2] = cw;
    } else {
      const int stride =
          layout.rgb ? (width * layout.bytesPerPixel + 3) & ~3 : width * layout.bytesPerPixel;
      needed = static_cast<size_t>(stride) * height;
      planes[0] = data;
      strides[0] = stride;
      // A positive height means bottom-up rows, so reading starts at the last row and steps
      // backwards with a negative stride.
      if (layout.rgb && vih->bmiHeader.biHeight > 0) {
        planes[0] = data + static_cast<size_t>(stride) * (height - 1);
        strides[0] = -stride;
      }
    }
    if (length < needed) return E_INVALIDARG;
    // Rounds the time to the nearest frame slot. A time of 390000 with frameTime 400000 gives
    // (390000 + 200000) / 400000 = 1.
    const int64_t pts = (time + t.frameTime / 2) / t.frameTime;
    // The profile's frame rate rules: a frame due in a slot already written is left out.
    if (pts <= t.lastPts) return S_OK;
    // The cached context is reused while the sizes and formats stay the same, which is the usual
    // case, since an input's type cannot change while writing.
    t.scaler =
        sws_getCachedContext(t.scaler, width, height, layout.format, t.enc->width, t.enc->height,
                             t.enc->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (t.scaler == nullptr || av_frame_make_writable(t.frame.get()) < 0) return E_FAIL;
    sws_scale(t.scaler, planes, strides, 0, height, t.frame->data, t.frame->linesize);
    t.frame->pts = pts;
    // A discontinuity forces a key frame. Otherwise the encoder's GOP decides.
    t.frame->pict_type =
        (flags & WM_SF_DISCONTINUITY) != 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    t.lastPts = pts;
    return Encode(t, t.frame.get());
  }

  HRESULT WriteAudio(size_t i, REFERENCE_TIME time, DWORD flags, const BYTE* data, DWORD length) {
    Track& t = *tracks_[i];
    const auto* wf = inputs_[i].type.FormatAs<WAVEFORMATEX>();
    // Converts the sample's time into a count of output samples, which is the unit of the audio
    // pts.
    const int64_t due = av_rescale(time, t.enc->sample_rate, kUnitsPerSecond);
    if (t.nextPts < 0) t.nextPts = due;
    // Sound is timed by its sample count; after a discontinuity that leaves a gap, it resumes
    // at its own time so it stays with the pictures.
    if ((flags & WM_SF_DISCONTINUITY) != 0 &&
        due > t.nextPts + av_audio_fifo_size(t.fifo) + t.enc->frame_size) {
      const HRESULT hr = EncodeAudio(t, true);
      if (FAILED(hr)) return hr;
      // max keeps the pts from going backwards if the flush already passed `due`.
      t.nextPts = std::max(t.nextPts, due);
    }
    // Only whole sample frames are converted. A trailing partial block is dropped.
    const int count = static_cast<int>(length / wf->nBlockAlign);
    if (count == 0) return S_OK;
    // An upper bound on what the resampler can output for this input, including samples it still
    // holds. The FIFO is grown by that much before writing.
    const int room = swr_get_out_samples(t.resampler, count);
    if (room < 0 || av_audio_fifo_realloc(t.fifo, av_audio_fifo_size(t.fifo) + room) < 0)
      return E_OUTOFMEMORY;
    std::vector<uint8_t*> out(t.enc->ch_layout.nb_channels);
    // One float buffer per channel, matching the encoder's planar float format.
    std::vector<std::vector<float>> planes(out.size(), std::vector<float>(room));
    for (size_t c = 0; c < out.size(); ++c) out[c] = reinterpret_cast<uint8_t*>(planes[c].data());
    // The input is interleaved PCM, so it is a single plane.
    const uint8_t* in[1] = {data};
    const int made = swr_convert(t.resampler, out.data(), room, in, count);
    if (made < 0) return E_FAIL;
    av_audio_fifo_write(t.fifo, reinterpret_cast<void**>(out.data()), made);
    return EncodeAudio(t, false);
  }

  // Encodes whole frames from the queue; at the end the rest is padded with silence.
  HRESULT EncodeAudio(Track& t, bool last) {
    const int frameSize = t.enc->frame_size;
    while (av_audio_fifo_size(t.fifo) >= frameSize || (last && av_audio_fifo_size(t.fifo) > 0)) {
      if (av_frame_make_writable(t.frame.get()) < 0) return E_FAIL;
      const int got =
          av_audio_fifo_read(t.fifo, reinterpret_cast<void**>(t.frame->data), frameSize);
      // Only the final short read is padded. Full reads are sent as they are.
      if (got < frameSize)
        av_samples_set_silence(t.frame->data, got, frameSize - got, t.enc->ch_layout.nb_channels,
                               t.enc->sample_fmt);
      t.frame->pts = t.nextPts;
      t.nextPts += frameSize;
      const HRESULT hr = Encode(t, t.frame.get());
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT Drain(size_t i) {
    Track& t = *tracks_[i];
    // A track without an encoder was never opened, so there is nothing to drain.
    if (t.enc == nullptr) return S_OK;
    // Leftover queued audio goes out as a padded frame before the encoder receives its end marker.
    // nextPts is non-negative only if audio was actually written.
    if (t.fifo != nullptr && t.nextPts >= 0) {
      const HRESULT hr = EncodeAudio(t, true);
      if (FAILED(hr)) return hr;
    }
    return Encode(t, nullptr);
  }

  void Close() {
    // The file is closed before the context is freed, because the context does not close its I/O
    // handle itself.
    if (oc_ != nullptr && oc_->pb != nullptr) avio_closep(&oc_->pb);
    avformat_free_context(oc_);
    oc_ = nullptr;
    // Clearing the tracks runs their destructors, which free the scalers, resamplers and FIFOs.
    tracks_.clear();
  }

  // Guards the inputs, file name, attributes, format context and tracks across the COM entry
  // points.
  std::mutex lock_;
  std::vector<Input> inputs_;
  std::wstring file_;
  std::map<std::wstring, std::wstring> attributes_;
  bool live_ = false;
  // Non-null exactly while a file is being written. Most setters refuse to run while it is set.
  AVFormatContext* oc_ = nullptr;
  // Indexed by input number, not by ASF stream order. Each entry is null until Open reaches it.
  std::vector<std::unique_ptr<Track>> tracks_;
};

}  // namespace
}  // namespace wmf

HRESULT WMCreateWriter(IUnknown* certificate, IWMWriter** writer) {
  if (writer == nullptr) return E_POINTER;
  *writer = new wmf::Writer;
  return S_OK;
}
