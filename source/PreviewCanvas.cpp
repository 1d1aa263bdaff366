#include "PreviewCanvas.h"

#include "ScopedLock.h"

PreviewCanvas::PreviewCanvas() { InitializeCriticalSection(&lock_); }

PreviewCanvas::~PreviewCanvas() {
  Release();
  DeleteCriticalSection(&lock_);
}

void PreviewCanvas::Bind(HWND window) {
  ScopedLock guard(&lock_);
  window_ = window;
  stretch_ = true;
}

void PreviewCanvas::Release() {
  ScopedLock guard(&lock_);
  window_ = nullptr;
}

// The window layer's drawing joins here: until then the preview shows nothing.
void PreviewCanvas::Draw(const unsigned char* frame) {
  ScopedLock guard(&lock_);
  if (window_ == nullptr || frame == nullptr) return;
}
