#pragma once
// Media types for FFmpeg's streams and back: the wave-format tags and FOURCCs the system knows,
// and a private subtype family (the codec id in the first field) for every other codec.
#include "dshow/MediaType.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dshow {

// The type a splitter offers for a stream (PCM stays PCM); false for a stream it cannot carry.
bool MediaTypeOfStream(const AVCodecParameters* codec, CMediaType* mt);
// The codec behind a compressed audio or video type; AV_CODEC_ID_NONE when unknown.
AVCodecID CodecOfMediaType(const AM_MEDIA_TYPE* mt);
// The uncompressed audio type: interleaved PCM at the given rate, channels and bits.
void MakePcmMediaType(DWORD rate, WORD channels, WORD bits, CMediaType* mt);

}  // namespace dshow
