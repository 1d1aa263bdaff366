/*
 * C entry points that map an opaque handle onto an e::OpenGL session. Open creates a session only
 * for a non-null window and a matching caller tag, and close deletes it. The setters and process
 * forward to the session after a null check, and process first makes sure the frame fits the
 * caller's buffer.
 */
#include <cstdint>
#include <cstring>

#include "Checks.h"
#include "OpenGL.h"
#include "Sheenlab.h"

#ifndef SHEENLAB_CALLER_ID
#error "SHEENLAB_CALLER_ID must be set by the build"
#endif

namespace {

// A tag that names the API a caller speaks; it keeps nobody out.
constexpr char kCallerId[] = SHEENLAB_CALLER_ID;
// The build fails unless the tag is exactly 19 characters plus its terminator.
static_assert(sizeof(kCallerId) == 20, "the caller tag has 19 characters");

e::OpenGL* Session(QvBeautyHandle handle) { return static_cast<e::OpenGL*>(handle); }

}  // namespace

QvBeautyHandle qv_beauty_open(HWND window, const char* caller) {
  // An exact strcmp match is required. A wrong tag returns null, just like a null window.
  if (window == nullptr || caller == nullptr || std::strcmp(caller, kCallerId) != 0) return nullptr;
  return new e::OpenGL(window);
}

// Deleting a null pointer does nothing, so closing a null handle is harmless.
void qv_beauty_close(QvBeautyHandle handle) { delete Session(handle); }

bool qv_beauty_issupported(HWND window) { return e::GPUImageContext::Probe(window); }

void qv_beauty_mode(QvBeautyHandle handle, int mode) {
  SL_ASSERT(handle != nullptr);
  if (handle != nullptr) Session(handle)->SetMode(mode);
}

void qv_beauty_set(QvBeautyHandle handle, int type, float value) {
  SL_ASSERT(handle != nullptr);
  if (handle != nullptr) Session(handle)->Set(type, value);
}

void qv_beauty_curve(QvBeautyHandle handle, int channel, const double* points, int count) {
  SL_ASSERT(handle != nullptr);
  if (handle != nullptr) Session(handle)->SetCurve(channel, points, count);
}

bool qv_beauty_process(QvBeautyHandle handle, int* data, int size, int width, int height, int) {
  SL_ASSERT(handle != nullptr && data != nullptr);
  // Bad arguments fail before any GL work. The check below multiplies in 64 bits, so 50000 x 50000
  // x 4 cannot wrap int and pass.
  if (handle == nullptr || data == nullptr || size <= 0) return false;
  // The frame must fit the buffer the caller handed over.
  if (width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * height * 4 > static_cast<std::int64_t>(size))
    return false;
  return Session(handle)->Process(data, width, height);
}
