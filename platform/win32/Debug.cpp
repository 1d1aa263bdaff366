/*
 * Routes debug text to an optional callback sink and to stderr; wide text is converted to UTF-8
 * first. One lock serializes every output and every change of sink.
 */
#include "win32/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "win32/Strings.h"

namespace {

std::mutex g_lock;
std::function<void(std::string_view)> g_sink;

void Emit(std::string_view text) {
  // The lock is not recursive, so a sink that itself calls OutputDebugString would block forever.
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_sink) g_sink(text);
  // Read once, at the first output; later changes to the environment have no effect.
  static const bool toStderr = std::getenv("CVTB_DEBUG_OUTPUT") != nullptr;
  if (toStderr) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (text) Emit(text);
}

void OutputDebugStringW(LPCWSTR text) {
  if (text) Emit(win32::ToUtf8(text));
}

namespace win32 {

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_sink = std::move(sink);
}

}  // namespace win32
