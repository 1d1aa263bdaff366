#pragma once
// The beauty-filter library's whole interface. A caller opens a session on one of its windows,
// chooses a chain (mode 1 tone curve; 2 smoothing, skin-tone blend and sharpen; 3 the same then
// the tone curve; 0 and others leave frames as they are), sets parameters and curves, and
// hands it 32-bit B, G, R, A frames that come back filtered in place.
#include "win32/Types.h"

#if defined(SHEENLAB_BUILDING)
#define SHEENLAB_API extern "C" __attribute__((visibility("default")))
#else
#define SHEENLAB_API extern "C"
#endif

using QvBeautyHandle = void*;

// Null for a null window, or when the identification is not the library's caller tag.
SHEENLAB_API QvBeautyHandle qv_beauty_open(HWND window, const char* caller);
SHEENLAB_API void qv_beauty_close(QvBeautyHandle handle);
SHEENLAB_API bool qv_beauty_issupported(HWND window);
SHEENLAB_API void qv_beauty_mode(QvBeautyHandle handle, int mode);
// 0 blend alpha (0..1), 1 texel spacing (0..10), 2 distance normalisation (0..10),
// 3 sharpness (0..1); takes effect only once the first frame has been processed.
SHEENLAB_API void qv_beauty_set(QvBeautyHandle handle, int type, float value);
// Channel 0..3 (R, G, B, A) or 4 (R, G and B); count (x, y) pairs in 0..1.
SHEENLAB_API void qv_beauty_curve(QvBeautyHandle handle, int channel, const double* points,
                                  int count);
// size is the buffer's length in bytes: at least width x height x 4.
SHEENLAB_API bool qv_beauty_process(QvBeautyHandle handle, int* data, int size, int width,
                                    int height, int reserved);
