/*
 * Backs Win32 named events, named mutexes and file mappings with files in the runtime folder, so
 * the processes of one user can share them. NamePath turns a name into a file path, Presence
 * counts the processes holding that path with flock locks, and a per-kind Registry makes every
 * handle to one name in this process share one object. OpenNamed and OpenMapping follow one
 * sequence: find the process's own object, else take the guard, learn whether another process
 * holds the name, build or reuse the backing file, release the guard and publish the object.
 * Events live in a mapped block with a robust process-shared mutex and condition. Mutexes are a
 * flock on a lock file with a one-byte mark that reveals an owner that ended while holding it.
 */
#include "win32/NamedObjects.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>

#include "NamedInternal.h"
#include "win32/Debug.h"
#include "win32/Error.h"
#include "win32/Folders.h"
#include "win32/Strings.h"
#include "win32/Thread.h"

namespace win32::detail {
namespace {

// File name for an object name: letters, digits, '_', '-' and '@' stay, every other byte of
// the UTF-8 text becomes %XX, so a name can never leave the folder.
bool NamePath(const char* kind, LPCWSTR name, std::string* path) {
  // Without a runtime folder no name can be placed, so the call fails as access denied.
  const std::string folder = win32::RuntimeFolder();
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string escaped;
  // Example: the name "a b" becomes "a%20b"; a non-ASCII character expands to one %XX triple per
  // UTF-8 byte.
  for (unsigned char c : win32::ToUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-' || c == '@') {
      escaped.push_back(static_cast<char>(c));
    } else {
      static const char hex[] = "0123456789ABCDEF";
      escaped += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  // The limit applies to the escaped text, so 67 bytes that all need escaping (201 characters)
  // already fail.
  if (escaped.size() > 200) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  *path = folder + "/" + kind + "-" + escaped;
  return true;
}

int OpenPrivate(const std::string& path, int flags) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, mode 0600
  // applies only when the file is created, and O_CLOEXEC keeps the descriptor out of executed
  // programs.
  return open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Presence of a name: each process that has it open holds a shared lock on "<path>.ref";
// whoever can take it exclusively is alone. "<path>.guard" orders creation and last close.
class Presence {
 public:
  // Takes the guard and this process's share of the name. *existed: another process had it.
  bool Enter(const std::string& path, bool* existed) {
    path_ = path;
    guard_ = OpenPrivate(path + ".guard", O_RDWR | O_CREAT);
    ref_ = OpenPrivate(path + ".ref", O_RDWR | O_CREAT);
    if (guard_ < 0 || ref_ < 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // The guard stays held until ReleaseGuard. A second process entering the same name waits here
    // while the first builds the backing file, and a Leave deciding on the last close cannot run
    // in between.
    flock(guard_, LOCK_EX);
    *existed = flock(ref_, LOCK_EX | LOCK_NB) != 0;
    // Converts this descriptor's lock to shared after the probe. An exclusive probe fails while
    // any other descriptor holds a shared lock, and this shared lock, kept until Leave or the
    // destructor closes ref_, is what later makes other processes see existed as true.
    flock(ref_, LOCK_SH);
    return true;
  }
  // Called once the backing object is ready, letting waiting entrants proceed.
  void ReleaseGuard() {
    if (guard_ >= 0) close(guard_);
    guard_ = -1;
  }
  // Drops this process's share; `last` runs under the guard when nobody holds the name.
  template <class Last>
  void Leave(Last last) {
    if (ref_ < 0) return;
    // The creation guard was closed after setup, so the guard file is opened and locked afresh. If
    // it cannot be opened, the share is still dropped, only without that ordering.
    const int guard = OpenPrivate(path_ + ".guard", O_RDWR | O_CREAT);
    if (guard >= 0) flock(guard, LOCK_EX);
    close(ref_);
    ref_ = -1;
    // A fresh descriptor probes the name: an exclusive lock succeeds only when no other descriptor
    // still holds a shared lock on the reference file. It is opened without O_CREAT, so a missing
    // file means last never runs.
    const int probe = OpenPrivate(path_ + ".ref", O_RDWR);
    if (probe >= 0 && flock(probe, LOCK_EX | LOCK_NB) == 0) last();
    if (probe >= 0) close(probe);
    if (guard >= 0) close(guard);
  }
  // Closing the descriptors releases their flock locks, so a Presence destroyed without Leave
  // still gives up its share, but no cleanup callback runs.
  ~Presence() {
    ReleaseGuard();
    if (ref_ >= 0) close(ref_);
  }

 private:
  std::string path_;
  int guard_ = -1;
  int ref_ = -1;
};

// One object per name and kind in this process; every handle to the name shares it.
template <class T>
class Registry {
 public:
  // Returns null both for a name never put and for one whose last handle is gone. The map holds
  // only weak references, and expired entries stay until Put overwrites them.
  std::shared_ptr<T> Find(const std::string& path) {
    auto it = objects_.find(path);
    if (it == objects_.end()) return nullptr;
    return it->second.lock();
  }
  void Put(const std::string& path, const std::shared_ptr<T>& object) { objects_[path] = object; }
  // Held by callers across Find, creation and Put, so two threads opening one name in this process
  // end up with one object.
  std::mutex lock;

 private:
  std::map<std::string, std::weak_ptr<T>> objects_;
};

// EOWNERDEAD means the previous holder ended while holding the mutex. The lock is still acquired,
// and marking it consistent keeps it usable for later lockers, so the caller holds the lock on
// return either way.
void LockRobust(pthread_mutex_t* m) {
  if (pthread_mutex_lock(m) == EOWNERDEAD) pthread_mutex_consistent(m);
}

// ---- named mutex: a lock file held with flock ----

class NamedMutex : public OwnedMutex {
 public:
  // The lock descriptor is closed first, dropping any flock this process held, and then the share
  // of the name is given up. The lock file itself is never removed.
  ~NamedMutex() override {
    if (lockFd_ >= 0) close(lockFd_);
    presence_.Leave([] {});
  }
  bool External() const override { return true; }
  // The mark says "held": a holder that dies leaves it set for the next owner to see.
  bool Mark(char c) {
    // One byte at offset 0 of the lock file: '1' while held, '0' after a normal release.
    if (pwrite(lockFd_, &c, 1, 0) == 1) return true;
    // errno is saved around the debug output so CreateNamedMutex can still map ENOSPC or EFBIG to
    // ERROR_DISK_FULL.
    const int error = errno;
    OutputDebugStringA("cvtb named mutex: mark not written\n");
    errno = error;
    return false;
  }

  Presence presence_;
  // Open for the object's life. flock locks belong to this open description, so other processes
  // contend against it.
  int lockFd_ = -1;

 protected:
  bool TakeShared(bool* abandoned) override {
    // Non-blocking: a lock held by another process makes the attempt fail at once instead of
    // waiting.
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    char mark = 0;
    // A '1' found on taking the lock means the last holder never ran ReleaseShared, as when a
    // process ends holding it and the kernel drops its flock. The take is then reported as
    // abandoned when the caller passed a flag.
    if (pread(lockFd_, &mark, 1, 0) == 1 && mark == '1' && abandoned) *abandoned = true;
    Mark('1');
    return true;
  }
  bool SharedFree() override {
    // Probes availability by taking the lock and dropping it straight away; another process may
    // take it right after this returns true.
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    flock(lockFd_, LOCK_UN);
    return true;
  }
  void ReleaseShared() override {
    // The mark is cleared before unlocking. In the other order, a process taking the lock in
    // between could read the old '1' as abandoned, or have its own '1' overwritten.
    Mark('0');
    flock(lockFd_, LOCK_UN);
  }
};

Registry<NamedMutex>& Mutexes() {
  // Never freed, so it outlives any static destructor that might still use it.
  static auto* registry = new Registry<NamedMutex>;
  return *registry;
}

// ---- named event: a process-shared mutex and condition in a shared file ----

struct SharedEvent {
  // Laid out in a file mapped by every process holding the name. magic equal to kEventMagic marks
  // a block that InitEvent has filled.
  std::uint32_t magic;
  std::uint32_t manual;
  // manual and signaled are read and written only while holding lock.
  std::uint32_t signaled;
  pthread_mutex_t lock;
  pthread_cond_t cond;
};
constexpr std::uint32_t kEventMagic = 0x45425643;  // "CVBE"

class NamedEvent : public Waitable {
 public:
  ~NamedEvent() override {
    if (block_) munmap(block_, sizeof(SharedEvent));
    const std::string file = file_;
    presence_.Leave([&] { unlink(file.c_str()); });
  }
  bool External() const override { return true; }

  // Auto-reset events consume the signal here, so only one taker sees it; manual-reset events stay
  // signaled.
  bool TryAcquireLocked(bool*) override {
    LockRobust(&block_->lock);
    const bool was = block_->signaled != 0;
    if (was && !block_->manual) block_->signaled = 0;
    pthread_mutex_unlock(&block_->lock);
    return was;
  }
  // Reads the state without consuming it.
  bool IsSignaledLocked() override {
    LockRobust(&block_->lock);
    const bool is = block_->signaled != 0;
    pthread_mutex_unlock(&block_->lock);
    return is;
  }
  // Waits in slices of at most 50 ms on the shared condition, rechecking the signal, shouldAbort
  // and the deadline after each wake, so an abort is noticed within about one slice. The outcome
  // goes to *result, and the method returns true in every case.
  bool WaitAlone(DWORD ms, const std::function<bool()>& shouldAbort, DWORD* result) override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on the monotonic clock, which InitEvent also gives the condition, so the
    // absolute wake-up time below is on the clock the wait uses.
    const std::int64_t start = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
    LockRobust(&block_->lock);
    for (;;) {
      if (block_->signaled) {
        if (!block_->manual) block_->signaled = 0;
        *result = WAIT_OBJECT_0;
        break;
      }
      if (shouldAbort()) {
        *result = WAIT_FAILED;
        break;
      }
      clock_gettime(CLOCK_MONOTONIC, &now);
      const std::int64_t elapsed = now.tv_sec * 1000LL + now.tv_nsec / 1000000 - start;
      if (ms != INFINITE && elapsed >= ms) {
        *result = WAIT_TIMEOUT;
        break;
      }
      std::int64_t slice = 50;
      // Example: with ms 120 and 100 ms elapsed, the slice is 20 ms; an INFINITE wait always
      // sleeps 50 ms.
      if (ms != INFINITE) slice = std::min<std::int64_t>(slice, ms - elapsed);
      timespec until = now;
      until.tv_nsec += static_cast<long>(slice * 1000000);
      // Carries whole seconds: nanoseconds 980000000 plus 50 ms give 1030000000, which becomes one
      // more second and 30000000.
      until.tv_sec += until.tv_nsec / 1000000000;
      until.tv_nsec %= 1000000000;
      // A robust mutex can report EOWNERDEAD from the wait as well. The lock is held again in
      // either case, and the loop rechecks the state.
      if (pthread_cond_timedwait(&block_->cond, &block_->lock, &until) == EOWNERDEAD)
        pthread_mutex_consistent(&block_->lock);
    }
    pthread_mutex_unlock(&block_->lock);
    return true;
  }
  // On a rise from unsignaled, wakes waiters in other processes through the shared condition and
  // those in this process through NotifyWaiters. Resetting only stores 0.
  void Set(bool signaled) {
    LockRobust(&block_->lock);
    const bool rose = signaled && block_->signaled == 0;
    block_->signaled = signaled ? 1 : 0;
    if (rose) pthread_cond_broadcast(&block_->cond);
    pthread_mutex_unlock(&block_->lock);
    // Set again while set (a frame each period nobody has taken yet), no waiter has anything
    // new to see; waits that include it poll it anyway.
    if (rose) NotifyWaiters();
  }

  Presence presence_;
  std::string file_;
  SharedEvent* block_ = nullptr;
};

Registry<NamedEvent>& Events() {
  static auto* registry = new Registry<NamedEvent>;
  return *registry;
}

// Builds a robust, process-shared mutex and a process-shared condition on CLOCK_MONOTONIC inside
// the mapped block. magic is written last, after every other field.
void InitEvent(SharedEvent* e, bool manual, bool signaled) {
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&e->lock, &ma);
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&e->cond, &ca);
  pthread_condattr_destroy(&ca);
  e->manual = manual ? 1 : 0;
  e->signaled = signaled ? 1 : 0;
  e->magic = kEventMagic;
}

// Shared start of CreateNamedEvent / CreateNamedMutex: the process's own object for the name,
// or a new one through `make` (called with the guard held and *existed known).
template <class T, class Make>
HANDLE OpenNamed(Registry<T>& registry, const char* kind, LPCWSTR name, bool openOnly, Make make) {
  std::string path;
  if (!NamePath(kind, name, &path)) return nullptr;
  std::lock_guard<std::mutex> guard(registry.lock);
  // A name this process already holds adds a handle to the same object without touching any file;
  // openOnly then reports success.
  if (auto object = registry.Find(path)) {
    SetLastError(openOnly ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return AddHandle(object);
  }
  auto object = std::make_shared<T>();
  bool existed = false;
  // Blocks on the guard while another process is creating or closing the name. existed tells only
  // of other processes, since this process's own holders were found above.
  if (!object->presence_.Enter(path, &existed)) return nullptr;
  if (openOnly && !existed) {
    // Released before the object is destroyed, because its destructor takes the guard through a
    // new descriptor in Leave, which would block on this one.
    object->presence_.ReleaseGuard();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;  // the destructor gives the share back
  }
  // make runs under the guard, so the backing file is created or reset before any other process
  // can enter.
  const bool made = make(*object, path, existed);
  object->presence_.ReleaseGuard();
  if (!made) return nullptr;
  registry.Put(path, object);
  // Example: creating a name another process already holds reports ERROR_ALREADY_EXISTS; opening
  // it with openOnly reports success.
  SetLastError(existed && !openOnly ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return AddHandle(object);
}

}  // namespace

HANDLE CreateNamedEvent(LPCWSTR name, bool manual, bool initialState, bool openOnly) {
  return OpenNamed(
      Events(), "event", name, openOnly, [&](NamedEvent& e, const std::string& path, bool existed) {
        e.file_ = path + ".event";
        const int fd = OpenPrivate(e.file_, O_RDWR | O_CREAT);
        if (fd < 0) {
          SetLastError(ERROR_ACCESS_DENIED);
          return false;
        }
        struct stat st;
        // A block left by processes that ended is made anew.
        if (!existed || fstat(fd, &st) != 0 ||
            st.st_size < static_cast<off_t>(sizeof(SharedEvent))) {
          // Truncating to zero and back yields a zero-filled block of the right size, and clearing
          // existed makes InitEvent run.
          if (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(SharedEvent)) != 0) {
            close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
          }
          existed = false;
        }
        void* p = mmap(nullptr, sizeof(SharedEvent), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The mapping keeps the file content reachable after the descriptor is closed.
        close(fd);
        if (p == MAP_FAILED) {
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return false;
        }
        e.block_ = static_cast<SharedEvent*>(p);
        // A block another process holds is reused as it is, so manual and initialState then come
        // from whoever created it.
        if (!existed || e.block_->magic != kEventMagic) InitEvent(e.block_, manual, initialState);
        return true;
      });
}

// Returns false and changes nothing for an object that is not a NamedEvent.
bool SetNamedEvent(KernelObject& object, bool signaled) {
  auto* event = dynamic_cast<NamedEvent*>(&object);
  if (event == nullptr) return false;
  event->Set(signaled);
  return true;
}

HANDLE CreateNamedMutex(LPCWSTR name, bool initialOwner, bool openOnly) {
  bool fresh = false;
  HANDLE h = OpenNamed(
      Mutexes(), "mutex", name, openOnly,
      [&](NamedMutex& m, const std::string& path, bool existed) {
        m.lockFd_ = OpenPrivate(path + ".lock", O_RDWR | O_CREAT);
        if (m.lockFd_ < 0) {
          SetLastError(ERROR_ACCESS_DENIED);
          return false;
        }
        // Nobody had it open: a mark left by an ended process means nothing.
        // Without a mark an owner's death could not be told later.
        if (!existed && !m.Mark('0')) {
          SetLastError(errno == ENOSPC || errno == EFBIG ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
          return false;
        }
        // Set only when this call created the name, the one case in which initialOwner takes
        // effect.
        fresh = !existed;
        return true;
      });
  // Ownership is taken after OpenNamed returns, under WaitLock, with the last error saved and
  // restored so the status from creation survives the acquire. A name already open in this or
  // another process ignores initialOwner.
  if (h != nullptr && fresh && initialOwner) {
    const DWORD error = GetLastError();
    auto m = Lookup<NamedMutex>(h);
    std::lock_guard<std::mutex> guard(WaitLock());
    m->TryAcquireLocked(nullptr);
    SetLastError(error);
  }
  return h;
}

}  // namespace win32::detail

// ---- file mappings ----

namespace {

using win32::detail::Presence;

// One per mapping name in this process, shared by all its handles. When the last Mapping referring
// to it goes, the share is dropped, and the .map file is removed if no process holds the name.
struct MappingName {
  Presence presence_;
  std::string file;
  ~MappingName() {
    const std::string f = file;
    presence_.Leave([&] { unlink(f.c_str()); });
  }
};

// One handle's access to a block: its own descriptor opened read-only or read-write, and the size
// read from the file.
class Mapping : public win32::detail::KernelObject {
 public:
  ~Mapping() override {
    if (fd >= 0) close(fd);
  }
  std::shared_ptr<MappingName> name;  // null for an unnamed block
  int fd = -1;
  std::uint64_t size = 0;
  bool writable = false;
};

struct Views {
  std::mutex lock;
  // Maps each view's base address to its length and mapping. The shared pointer keeps the
  // descriptor and name alive while a view outlives its handle.
  std::map<std::uintptr_t, std::pair<size_t, std::shared_ptr<Mapping>>> views;
};
Views& AllViews() {
  static auto* views = new Views;
  return *views;
}

win32::detail::Registry<MappingName>& MappingNames() {
  static auto* registry = new win32::detail::Registry<MappingName>;
  return *registry;
}

// Without a name, the block is an anonymous memfd of the requested size belonging to this handle
// alone. With a name, the call reuses a MappingName this process already has or enters the name's
// presence. It creates and zero-fills the .map file only when no process holds the name, and reads
// the size back from the file.
HANDLE OpenMapping(LPCWSTR name, bool create, bool writable, std::uint64_t size) {
  auto mapping = std::make_shared<Mapping>();
  mapping->writable = writable;
  if (name == nullptr || *name == 0) {
    mapping->fd = memfd_create("cvtb-mapping", MFD_CLOEXEC);
    if (mapping->fd < 0 || ftruncate(mapping->fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    mapping->size = size;
    SetLastError(ERROR_SUCCESS);
    return win32::detail::AddHandle(mapping);
  }
  std::string path;
  if (!win32::detail::NamePath("mapping", name, &path)) return nullptr;
  auto& registry = MappingNames();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto shared = registry.Find(path);
  // True for a name held in this process; otherwise Enter below sets it from the other processes.
  bool existed = shared != nullptr;
  if (!shared) {
    shared = std::make_shared<MappingName>();
    shared->file = path + ".map";
    if (!shared->presence_.Enter(path, &existed)) return nullptr;
  }
  // ReleaseGuard does nothing for a name taken from the registry, whose guard was released when it
  // was first set up.
  const auto fail = [&](DWORD error) -> HANDLE {
    shared->presence_.ReleaseGuard();
    SetLastError(error);
    return nullptr;
  };
  // Opening without create fails for a name nobody holds. The fresh MappingName is then destroyed,
  // giving its share back and removing its file if it was alone.
  if (!create && !existed) return fail(ERROR_FILE_NOT_FOUND);
  const int flags = writable ? O_RDWR : O_RDONLY;
  // O_CREAT only when nobody holds the name, so an opener never recreates a file that vanished.
  mapping->fd = win32::detail::OpenPrivate(shared->file, flags | (existed ? 0 : O_CREAT));
  if (mapping->fd < 0) return fail(existed ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  if (!existed) {
    // Nobody holds the name: whatever an ended process left is replaced by a zeroed block.
    if (ftruncate(mapping->fd, 0) != 0 || ftruncate(mapping->fd, static_cast<off_t>(size)) != 0)
      return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  struct stat st;
  fstat(mapping->fd, &st);
  // Taken from the file, so a name that existed keeps its first size and the size argument is
  // ignored. Example: a block created at 4096 bytes and later requested at 8192 still maps 4096.
  mapping->size = static_cast<std::uint64_t>(st.st_size);
  shared->presence_.ReleaseGuard();
  registry.Put(path, shared);
  mapping->name = shared;
  SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return win32::detail::AddHandle(mapping);
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCWSTR name) {
  // Example: sizeHigh 1 and sizeLow 0 give 4294967296 bytes.
  const std::uint64_t size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
  // Only blocks not backed by a file, of nonzero size, read-write or read-only, are accepted.
  if (file != INVALID_HANDLE_VALUE || size == 0 ||
      (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
    SetLastError(file != INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return OpenMapping(name, true, protect == PAGE_READWRITE, size);
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Size 0 is passed because an existing name's size is read from its file.
  return OpenMapping(name, false, (access & FILE_MAP_WRITE) != 0, 0);
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto mapping = win32::detail::Lookup<Mapping>(handle);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  const bool write = (access & FILE_MAP_WRITE) != 0;
  // Offsets must be multiples of 65536: 131072 passes, 4096 fails.
  if (offset % 65536 != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // bytes 0 means up to the end, so a 196608-byte block at offset 65536 maps 131072 bytes. A write
  // request on a read-only mapping reports access denied before any range error.
  if ((write && !mapping->writable) || offset >= mapping->size ||
      (bytes != 0 && offset + bytes > mapping->size)) {
    SetLastError(write && !mapping->writable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t length = bytes != 0 ? bytes : static_cast<size_t>(mapping->size - offset);
  void* p = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                 mapping->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& views = AllViews();
  std::lock_guard<std::mutex> guard(views.lock);
  // The view holds a reference to the mapping, so closing the handle leaves the view usable until
  // UnmapViewOfFile.
  views.views[reinterpret_cast<std::uintptr_t>(p)] = {length, mapping};
  return p;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  std::shared_ptr<Mapping> keep;  // released after the lock
  auto& views = AllViews();
  std::lock_guard<std::mutex> guard(views.lock);
  // Only the exact base address that MapViewOfFile returned is found; an address inside a view
  // fails.
  auto it = views.views.find(reinterpret_cast<std::uintptr_t>(address));
  if (it == views.views.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  munmap(const_cast<void*>(address), it->second.first);
  // keep is declared before the lock guard and so is destroyed after it. A last reference that
  // runs MappingName's destructor therefore does its file locking without the views lock held.
  keep = std::move(it->second.second);
  views.views.erase(it);
  return TRUE;
}
