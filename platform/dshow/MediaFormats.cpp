// Media types for FFmpeg's streams.
#include "MediaFormats.h"

#include <cstring>

namespace dshow {
namespace {

// These eight marker bytes fill Data4 of every private subtype. CodecOfMediaType recognises a
// private subtype by exactly these bytes and then reads the codec id back out of Data1.
constexpr BYTE kPrivate[8] = {'c', 'v', 't', 'b', 'f', 'f', 'm', 'p'};

// Data1 holds the AVCodecID, Data2 and Data3 are zero and Data4 is the marker, so the id
// round-trips through CodecOfMediaType.
GUID PrivateSubtype(AVCodecID id) {
  GUID g{static_cast<DWORD>(id), 0, 0, {}};
  std::memcpy(g.Data4, kPrivate, 8);
  return g;
}

struct AudioTag {
  AVCodecID id;
  WORD tag;
};
// The table is searched both ways. MediaTypeOfStream maps an id to its tag, and CodecOfMediaType
// maps a tag back to the first id listed with it, so order matters where a tag repeats.
constexpr AudioTag kAudioTags[] = {
    {AV_CODEC_ID_MP3, WAVE_FORMAT_MPEGLAYER3},
    {AV_CODEC_ID_MP2, WAVE_FORMAT_MPEG},
    {AV_CODEC_ID_MP1, WAVE_FORMAT_MPEG},
    {AV_CODEC_ID_WMAV1, 0x0160},
    {AV_CODEC_ID_WMAV2, 0x0161},
    {AV_CODEC_ID_WMAPRO, 0x0162},
    {AV_CODEC_ID_AAC, 0x00FF},
};

struct VideoTag {
  AVCodecID id;
  DWORD fourcc;
};
constexpr VideoTag kVideoTags[] = {
    {AV_CODEC_ID_MJPEG, MakeFourcc('M', 'J', 'P', 'G')},
    {AV_CODEC_ID_WMV1, MakeFourcc('W', 'M', 'V', '1')},
    {AV_CODEC_ID_WMV2, MakeFourcc('W', 'M', 'V', '2')},
    {AV_CODEC_ID_WMV3, MakeFourcc('W', 'M', 'V', '3')},
    {AV_CODEC_ID_H264, MakeFourcc('H', '2', '6', '4')},
    {AV_CODEC_ID_MPEG4, MakeFourcc('M', 'P', '4', 'V')},
};

bool IsPcm(AVCodecID id) {
  return id == AV_CODEC_ID_PCM_U8 || id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S24LE ||
         id == AV_CODEC_ID_PCM_S32LE;
}

}  // namespace

// Block align is the whole bytes per frame across all channels. For example, 2 channels at 16 bits
// give 4, and at 44100 Hz the average rate is 176400 bytes per second. If the format block cannot
// be allocated, the type is left without one, which MediaTypeOfStream detects through Format().
void MakePcmMediaType(DWORD rate, WORD channels, WORD bits, CMediaType* mt) {
  mt->InitMediaType();
  mt->SetType(&MEDIATYPE_Audio);
  mt->SetSubtype(&MEDIASUBTYPE_PCM);
  mt->SetFormatType(&FORMAT_WaveFormatEx);
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (wf == nullptr) return;
  wf->wFormatTag = WAVE_FORMAT_PCM;
  wf->nChannels = channels;
  wf->nSamplesPerSec = rate;
  wf->wBitsPerSample = bits;
  wf->nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wf->nAvgBytesPerSec = rate * wf->nBlockAlign;
  mt->SetSampleSize(wf->nBlockAlign);
}

bool MediaTypeOfStream(const AVCodecParameters* codec, CMediaType* mt) {
  // Extradata counts only when its pointer is set, so a size with no data adds nothing to the
  // format block.
  const int extra = codec->extradata != nullptr ? codec->extradata_size : 0;
  if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
    const int channels = codec->ch_layout.nb_channels;
    if (channels <= 0 || codec->sample_rate <= 0) return false;
    if (IsPcm(codec->codec_id)) {
      MakePcmMediaType(static_cast<DWORD>(codec->sample_rate), static_cast<WORD>(channels),
                       static_cast<WORD>(codec->bits_per_coded_sample), mt);
      return mt->Format() != nullptr;
    }
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    // Codecs missing from kAudioTags keep this tag and the private subtype. Listed codecs get
    // their own tag and the GUID FourccGuid builds from it.
    WORD tag = 0xFFFE;
    GUID subtype = PrivateSubtype(codec->codec_id);
    for (const AudioTag& t : kAudioTags) {
      if (t.id == codec->codec_id) {
        tag = t.tag;
        subtype = FourccGuid(t.tag);
      }
    }
    mt->SetSubtype(&subtype);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetVariableSize();
    // The codec's extradata follows the WAVEFORMATEX directly, and cbSize announces its length so
    // WaveFormatOf accepts the block.
    BYTE* block = mt->AllocFormatBuffer(static_cast<ULONG>(sizeof(WAVEFORMATEX) + extra));
    if (block == nullptr) return false;
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(block);
    wf->wFormatTag = tag;
    wf->nChannels = static_cast<WORD>(channels);
    wf->nSamplesPerSec = static_cast<DWORD>(codec->sample_rate);
    wf->nAvgBytesPerSec = static_cast<DWORD>(codec->bit_rate / 8);
    // A missing block alignment becomes 1.
    wf->nBlockAlign = static_cast<WORD>(codec->block_align > 0 ? codec->block_align : 1);
    wf->wBitsPerSample = static_cast<WORD>(codec->bits_per_coded_sample);
    wf->cbSize = static_cast<WORD>(extra);
    if (extra > 0) std::memcpy(block + sizeof(WAVEFORMATEX), codec->extradata, extra);
    return true;
  }
  if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (codec->width <= 0 || codec->height <= 0) return false;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    DWORD fourcc = 0;
    GUID subtype = PrivateSubtype(codec->codec_id);
    for (const VideoTag& t : kVideoTags) {
      if (t.id == codec->codec_id) {
        fourcc = t.fourcc;
        subtype = FourccGuid(t.fourcc);
      }
    }
    mt->SetSubtype(&subtype);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetVariableSize();
    mt->SetTemporalCompression(TRUE);
    BYTE* block = mt->AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + extra));
    if (block == nullptr) return false;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    vih->rcSource = {0, 0, codec->width, codec->height};
    vih->rcTarget = vih->rcSource;
    vih->dwBitRate = static_cast<DWORD>(codec->bit_rate);
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = codec->width;
    vih->bmiHeader.biHeight = codec->height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    // Without a FOURCC, the codec id itself goes in biCompression, the same value the private
    // subtype carries in Data1.
    vih->bmiHeader.biCompression = fourcc != 0 ? fourcc : static_cast<DWORD>(codec->codec_id);
    if (extra > 0) std::memcpy(block + sizeof(VIDEOINFOHEADER), codec->extradata, extra);
    return true;
  }
  return false;
}

AVCodecID CodecOfMediaType(const AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return AV_CODEC_ID_NONE;
  if (std::memcmp(mt->subtype.Data4, kPrivate, 8) == 0)
    return static_cast<AVCodecID>(mt->subtype.Data1);
  // A non-private subtype must match FourccGuid's Data3 and Data4 and have a zero Data2. Only then
  // is Data1 read as a wave tag or FOURCC.
  const GUID base = FourccGuid(0);
  if (std::memcmp(mt->subtype.Data4, base.Data4, 8) != 0 || mt->subtype.Data2 != 0 ||
      mt->subtype.Data3 != base.Data3)
    return AV_CODEC_ID_NONE;
  if (mt->majortype == MEDIATYPE_Audio) {
    // Tag 0x50 covers layers 1 and 2; the layer 2 decoder reads both.
    for (const AudioTag& t : kAudioTags)
      if (t.tag == mt->subtype.Data1) return t.id;
  } else if (mt->majortype == MEDIATYPE_Video) {
    for (const VideoTag& t : kVideoTags)
      if (t.fourcc == mt->subtype.Data1) return t.id;
  }
  return AV_CODEC_ID_NONE;
}

}  // namespace dshow
