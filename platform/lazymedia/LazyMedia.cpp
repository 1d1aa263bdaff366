// The media libraries (FFmpeg and x264) pull in close to a hundred shared objects, and libcurl
// two dozen more (TLS, Kerberos, LDAP, SSH): loaded with the program, they cost most of its
// start. libcrypto (signature checks, and libcurl's TLS) is large too, and it, libfftw3 (the
// vocal removal) and libmpg123 (the effect sounds) are unused before the window shows. This
// layer exports the calls the program makes; each call's first use loads its library and binds
// the call to it, so a start that decodes, records and scales nothing never loads them, and the
// first web request loads libcurl on its own thread.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "lazymedia/LoadGate.h"
#include "libavcodec/version_major.h"
#include "libavformat/version_major.h"
#include "libavutil/macros.h"
#include "libavutil/version.h"
#include "libswresample/version_major.h"
#include "libswscale/version_major.h"
#include "openssl/crypto.h"
#include "openssl/opensslv.h"
#include "x264.h"

namespace {

// The order of the library numbers in Symbols.inc.
const char* const kLibraries[] = {
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libx264.so." AV_STRINGIFY(X264_BUILD),
    "libcurl.so.4",
    "libcrypto.so." AV_STRINGIFY(OPENSSL_VERSION_MAJOR),
    "libfftw3.so.3",
    "libmpg123.so.0",
};
constexpr std::size_t kCurl = 6;
constexpr std::size_t kCrypto = 7;
constexpr std::size_t kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]);

struct NetworkHold {
  std::mutex lock;
  std::condition_variable released;
  bool held = false;
  std::thread::id holder;
  std::chrono::steady_clock::time_point until;
  int waiting = 0;
};

// Never destroyed: a worker may still wait at it while the process ends.
NetworkHold& TheNetworkHold() {
  static auto* hold = new NetworkHold;
  return *hold;
}

void WaitWhileNetworkLoadsHeld() {
  NetworkHold& h = TheNetworkHold();
  std::unique_lock guard(h.lock);
  if (!h.held || h.holder == std::this_thread::get_id()) return;
  ++h.waiting;
  h.released.wait_until(guard, h.until, [&] { return !h.held; });
  --h.waiting;
}

struct Slot {
  void* target;
  const char* name;
  std::uintptr_t library;
};

void* Library(std::size_t index) {
  static std::once_flag once[kLibraryCount];
  static std::atomic<void*> handles[kLibraryCount];
  // Waited for outside the once: the holder must never find a waiting worker inside it.
  if ((index == kCurl || index == kCrypto) &&
      handles[index].load(std::memory_order_acquire) == nullptr)
    WaitWhileNetworkLoadsHeld();
  std::call_once(once[index], [index] {
    void* handle = dlopen(kLibraries[index], RTLD_LAZY | RTLD_LOCAL);
    // OpenSSL's first set-up decides whether it registers its exit clean-up; it must not: the
    // web requests end at exit after it would have run (see CurlRequest.cpp). Every first use
    // in the program comes through here, this layer's calls and libcurl's (which find this
    // layer's OPENSSL_init_crypto first).
    using Init = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS*);
    if (index == kCrypto && handle != nullptr)
      if (auto init = reinterpret_cast<Init>(dlsym(handle, "OPENSSL_init_crypto")))
        init(OPENSSL_INIT_NO_ATEXIT, nullptr);
    handles[index].store(handle, std::memory_order_release);
  });
  return handles[index].load(std::memory_order_acquire);
}

}  // namespace

namespace lazymedia {

void HoldNetworkLoads(unsigned boundMs) {
  NetworkHold& h = TheNetworkHold();
  std::lock_guard guard(h.lock);
  h.held = true;
  h.holder = std::this_thread::get_id();
  h.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
}

void ReleaseNetworkLoads() {
  NetworkHold& h = TheNetworkHold();
  {
    std::lock_guard guard(h.lock);
    h.held = false;
  }
  h.released.notify_all();
}

int NetworkLoadsWaiting() {
  NetworkHold& h = TheNetworkHold();
  std::lock_guard guard(h.lock);
  return h.waiting;
}

}  // namespace lazymedia

// Called by a call's first use with the call's slot; gives the library's function, which
// later uses reach straight through the slot. The libraries are installed with the program:
// a missing one cannot be worked around.
extern "C" __attribute__((visibility("hidden"))) void* CvtbLazyMediaResolve(Slot* slot) {
  void* handle = slot->library < kLibraryCount ? Library(slot->library) : nullptr;
  void* function = handle != nullptr ? dlsym(handle, slot->name) : nullptr;
  if (function == nullptr) {
    std::fprintf(stderr, "cannot load %s from %s: %s\n", slot->name,
                 slot->library < kLibraryCount ? kLibraries[slot->library] : "?", dlerror());
    std::abort();
  }
  __atomic_store_n(&slot->target, function, __ATOMIC_RELEASE);
  return function;
}

// Each call is a jump through its slot; the slot first points at a stub that hands the slot
// to the resolver with every argument register kept (r11 is free for this in the ABI).
asm(R"(
  .text
  .p2align 4
  .type cvtb_lazy_media_bind, @function
cvtb_lazy_media_bind:
  push %rbp
  mov %rsp, %rbp
  and $-16, %rsp
  sub $192, %rsp
  mov %rdi, 0(%rsp)
  mov %rsi, 8(%rsp)
  mov %rdx, 16(%rsp)
  mov %rcx, 24(%rsp)
  mov %r8, 32(%rsp)
  mov %r9, 40(%rsp)
  mov %rax, 48(%rsp)
  movdqu %xmm0, 64(%rsp)
  movdqu %xmm1, 80(%rsp)
  movdqu %xmm2, 96(%rsp)
  movdqu %xmm3, 112(%rsp)
  movdqu %xmm4, 128(%rsp)
  movdqu %xmm5, 144(%rsp)
  movdqu %xmm6, 160(%rsp)
  movdqu %xmm7, 176(%rsp)
  mov %r11, %rdi
  call CvtbLazyMediaResolve
  mov %rax, %r11
  mov 0(%rsp), %rdi
  mov 8(%rsp), %rsi
  mov 16(%rsp), %rdx
  mov 24(%rsp), %rcx
  mov 32(%rsp), %r8
  mov 40(%rsp), %r9
  mov 48(%rsp), %rax
  movdqu 64(%rsp), %xmm0
  movdqu 80(%rsp), %xmm1
  movdqu 96(%rsp), %xmm2
  movdqu 112(%rsp), %xmm3
  movdqu 128(%rsp), %xmm4
  movdqu 144(%rsp), %xmm5
  movdqu 160(%rsp), %xmm6
  movdqu 176(%rsp), %xmm7
  mov %rbp, %rsp
  pop %rbp
  jmp *%r11
  .size cvtb_lazy_media_bind, .-cvtb_lazy_media_bind

  .macro lazy name, library
  .text
  .globl \name
  .type \name, @function
  .p2align 4
\name:
  jmp *.Lslot_\name(%rip)
.Lbind_\name:
  lea .Lslot_\name(%rip), %r11
  jmp cvtb_lazy_media_bind
  .size \name, .-\name
  .data
  .p2align 3
.Lslot_\name:
  .quad .Lbind_\name
  .quad .Lname_\name
  .quad \library
  .section .rodata
.Lname_\name:
  .asciz "\name"
  .endm
)"
#include "Symbols.inc"
    "  .text\n");
