/*
 * Writes a Windows-format minidump of another Linux process to a file handle. MiniDumpWriteDump
 * first stops each thread of the target with ptrace and records its registers. It then reads the
 * memory map and copies a window of each thread's stack through /proc/<pid>/mem, and only after
 * that lets the threads go. The exception record and context are read from the dumped process or
 * from this one, as ClientPointers says. Every part is appended to one Image buffer, with a
 * directory whose offset is patched into the header last, and the buffer is written through
 * WriteFile.
 */
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/DbgHelp.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Module.h"
#include "win32/Strings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSignature = 0x504d444d;  // "MDMP"
constexpr std::uint32_t kFormatVersion = 0xa793;
// Stream type numbers stored in each Directory entry; the three 0x4767 values carry raw Linux
// text, copied as read from status, cmdline and maps.
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kSystemInfoStream = 7;
constexpr std::uint32_t kMiscInfoStream = 15;
constexpr std::uint32_t kMiscProcessId = 1;
constexpr std::uint32_t kLinuxProcStatusStream = 0x47670003;
constexpr std::uint32_t kLinuxCmdLineStream = 0x47670007;
constexpr std::uint32_t kLinuxMapsStream = 0x47670009;
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
// Every captured context sets the control, integer and segment bits; the floating point bit is
// added only when an FXSAVE area was obtained.
constexpr std::uint32_t kContextAmd64 = 0x00100000;
constexpr std::uint32_t kContextControlIntegerSegments = kContextAmd64 | 0x7;
constexpr std::uint32_t kContextFloatingPoint = kContextAmd64 | 0x8;
constexpr std::uint32_t kCvSignatureElf = 0x4c457042;  // "BpEL": an ELF build id follows

// A thread's stack is kept from just below its stack pointer (the red zone) upwards.
constexpr std::uint64_t kRedZone = 128;
// At most 256 KiB of stack is copied per thread, counted from the start of the red zone.
constexpr std::uint64_t kStackLimit = 256 * 1024;
// A stack pointer up to 1 MiB below a mapping still selects that mapping as its stack.
constexpr std::uint64_t kStackGuardGap = 1024 * 1024;
// A thread in uninterruptible sleep never stops: it is listed without registers.
constexpr auto kStopBound = std::chrono::milliseconds(1000);
// Each wait is cut to whichever comes first, 1 s from its own start or 5 s from the start of the
// first thread, so the stop waits for all threads together end within 5 s.
constexpr auto kAllStopsBound = std::chrono::milliseconds(5000);

#pragma pack(push, 4)
// A part of the image: its byte size and its offset (rva) from the start of the file.
struct Location {
  std::uint32_t size;
  std::uint32_t rva;
};
// Appended first with streamCount and directoryRva zero, then rewritten in place once the
// directory has been appended.
struct Header {
  std::uint32_t signature;
  std::uint32_t version;
  std::uint32_t streamCount;
  std::uint32_t directoryRva;
  std::uint32_t checkSum;
  std::uint32_t timeDateStamp;
  std::uint64_t flags;
};
struct Directory {
  std::uint32_t type;
  Location location;
};
struct MemoryDescriptor {
  std::uint64_t start;
  Location memory;
};
struct Thread {
  std::uint32_t id;
  std::uint32_t suspendCount;
  std::uint32_t priorityClass;
  std::uint32_t priority;
  std::uint64_t teb;
  MemoryDescriptor stack;
  Location context;
};
struct Module {
  std::uint64_t base;
  std::uint32_t size;
  std::uint32_t checkSum;
  std::uint32_t timeDateStamp;
  std::uint32_t nameRva;
  std::uint32_t versionInfo[13];
  Location cvRecord;
  Location miscRecord;
  std::uint64_t reserved0;
  std::uint64_t reserved1;
};
struct ExceptionStream {
  std::uint32_t threadId;
  std::uint32_t alignment;
  std::uint32_t code;
  std::uint32_t flags;
  std::uint64_t record;
  std::uint64_t address;
  std::uint32_t parameterCount;
  std::uint32_t unused;
  std::uint64_t information[15];
  Location context;
};
struct SystemInfo {
  std::uint16_t architecture;
  std::uint16_t level;
  std::uint16_t revision;
  std::uint8_t processors;
  std::uint8_t productType;
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t build;
  std::uint32_t platform;
  std::uint32_t csdVersionRva;
  std::uint16_t suiteMask;
  std::uint16_t reserved;
  std::uint8_t cpu[24];
};
struct Amd64Context {
  std::uint64_t home[6];
  std::uint32_t contextFlags;
  std::uint32_t mxCsr;
  std::uint16_t cs, ds, es, fs, gs, ss;
  std::uint32_t eflags;
  std::uint64_t dr[6];
  std::uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
  std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  std::uint64_t rip;
  std::uint8_t fltSave[512];
  std::uint8_t vectorRegisters[26 * 16];
  std::uint64_t vectorControl;
  std::uint64_t debugControl;
  std::uint64_t lastBranchToRip;
  std::uint64_t lastBranchFromRip;
  std::uint64_t lastExceptionToRip;
  std::uint64_t lastExceptionFromRip;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 32 && sizeof(Directory) == 12 && sizeof(Thread) == 48);
// Module is 108 bytes only because of the 4-byte packing: natural alignment would move reserved0
// from offset 92 to 96 and make the struct 112 bytes.
static_assert(sizeof(Module) == 108 && sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfo) == 56 && sizeof(Amd64Context) == 1232);

// The dump being built: every part appended at an 8-byte boundary, addressed by its offset.
class Image {
 public:
  // Pads the buffer with zero bytes to the next multiple of 8 and returns where the data starts:
  // with 13 bytes held, 3 zeros are added and the data lands at offset 16. Offsets stay valid
  // because the buffer only grows.
  std::uint32_t Append(const void* data, std::size_t size) {
    bytes_.resize((bytes_.size() + 7) & ~std::size_t{7});
    const auto rva = static_cast<std::uint32_t>(bytes_.size());
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return rva;
  }
  // The Location size is the unpadded data size; padding belongs to the gap before the next part.
  Location AppendLocated(const void* data, std::size_t size) {
    return {static_cast<std::uint32_t>(size), Append(data, size)};
  }
  // UTF-16 text with its byte length in front and a zero unit behind.
  std::uint32_t AppendString(const std::string& utf8) {
    std::u16string units = win32::ToUtf16(win32::FromUtf8(utf8));
    // The length excludes the terminator: abc stores 6, then 8 bytes of text and zero unit, 12
    // bytes in all.
    const auto length = static_cast<std::uint32_t>(units.size() * 2);
    units.push_back(0);
    std::vector<std::uint8_t> block(sizeof(length) + units.size() * 2);
    std::memcpy(block.data(), &length, sizeof(length));
    std::memcpy(block.data() + sizeof(length), units.data(), units.size() * 2);
    return Append(block.data(), block.size());
  }
  // A count followed at once by its entries.
  template <typename T>
  Location AppendList(const std::vector<T>& entries) {
    // The Location size covers the count too: three 48-byte Thread entries give 4 + 144 = 148
    // bytes.
    const auto count = static_cast<std::uint32_t>(entries.size());
    std::vector<std::uint8_t> block(sizeof(count) + entries.size() * sizeof(T));
    std::memcpy(block.data(), &count, sizeof(count));
    // An empty list is just the 4-byte zero count.
    if (!entries.empty())
      std::memcpy(block.data() + sizeof(count), entries.data(), block.size() - 4);
    return AppendLocated(block.data(), block.size());
  }
  // Overwrites bytes already appended; rva plus sizeof(T) must lie inside the buffer.
  template <typename T>
  void Patch(std::uint32_t rva, const T& value) {
    std::memcpy(bytes_.data() + rva, &value, sizeof(T));
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// One line of /proc/<pid>/maps: the address range, its file offset, whether it is executable, and
// the path, empty for anonymous memory.
struct Mapping {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t offset = 0;
  bool executable = false;
  std::string path;
};

// A file that cannot be opened yields an empty string, which MiniDumpWriteDump takes as no access
// to the process.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<Mapping> ParseMaps(const std::string& text) {
  std::vector<Mapping> maps;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Mapping m;
    char perms[8] = {};
    unsigned long long start = 0, end = 0, offset = 0;
    int pathAt = 0;
    // Fields are start-end, permissions, offset, device and inode; %n records where the path
    // begins after the whitespace. Lines with fewer than four parsed fields are skipped.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset,
                    &pathAt) < 4)
      continue;
    m.start = start;
    m.end = end;
    m.offset = offset;
    m.executable = std::strchr(perms, 'x') != nullptr;
    // The bound check keeps substr from starting past the line's end.
    if (pathAt > 0 && static_cast<std::size_t>(pathAt) <= line.size()) m.path = line.substr(pathAt);
    maps.push_back(m);
  }
  return maps;
}

// Only numeric entries are taken, so . and .. are skipped, and the ids are sorted so threads
// appear in ascending order. An unreadable folder gives an empty list.
std::vector<pid_t> ListThreads(DWORD processId) {
  std::vector<pid_t> tids;
  const std::string folder = "/proc/" + std::to_string(processId) + "/task";
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') tids.push_back(std::atoi(e->d_name));
    closedir(dir);
  }
  std::sort(tids.begin(), tids.end());
  return tids;
}

// The other process's memory, read through /proc (ptrace access rules apply).
class Memory {
 public:
  // If open fails, fd_ is -1 and every Read returns false.
  explicit Memory(DWORD processId)
      : fd_(open(("/proc/" + std::to_string(processId) + "/mem").c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~Memory() {
    if (fd_ >= 0) close(fd_);
  }
  // Loops because pread may return fewer bytes than asked; an unreadable or unmapped address ends
  // it with false, and out may then be partly filled.
  bool Read(std::uint64_t address, void* out, std::size_t size) const {
    auto* p = static_cast<std::uint8_t*>(out);
    while (size > 0) {
      const ssize_t n = pread(fd_, p, size, static_cast<off_t>(address));
      if (n <= 0) return false;
      p += n;
      address += static_cast<std::uint64_t>(n);
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// One thread held still while the dump reads it.
struct HeldThread {
  pid_t tid = 0;
  bool attached = false;
  // True only when the thread was interrupted and seen in a stop; context keeps contextFlags 0
  // when registers were not read, which makes MiniDumpWriteDump skip its context and stack.
  bool stopped = false;
  Amd64Context context{};
};

// Copies ptrace registers into the Windows context layout; the 512-byte FXSAVE image goes whole
// into fltSave and its MXCSR is repeated in mxCsr.
void FillFromRegisters(const user_regs_struct& r, const user_fpregs_struct* fp, Amd64Context& c) {
  c.contextFlags = kContextControlIntegerSegments;
  c.rax = r.rax, c.rcx = r.rcx, c.rdx = r.rdx, c.rbx = r.rbx;
  c.rsp = r.rsp, c.rbp = r.rbp, c.rsi = r.rsi, c.rdi = r.rdi;
  c.r8 = r.r8, c.r9 = r.r9, c.r10 = r.r10, c.r11 = r.r11;
  c.r12 = r.r12, c.r13 = r.r13, c.r14 = r.r14, c.r15 = r.r15;
  c.rip = r.rip;
  c.eflags = static_cast<std::uint32_t>(r.eflags);
  c.cs = static_cast<std::uint16_t>(r.cs), c.ss = static_cast<std::uint16_t>(r.ss);
  c.ds = static_cast<std::uint16_t>(r.ds), c.es = static_cast<std::uint16_t>(r.es);
  c.fs = static_cast<std::uint16_t>(r.fs), c.gs = static_cast<std::uint16_t>(r.gs);
  if (fp != nullptr) {
    static_assert(sizeof(user_fpregs_struct) == 512);
    std::memcpy(c.fltSave, fp, 512);
    c.mxCsr = fp->mxcsr;
    c.contextFlags |= kContextFloatingPoint;
  }
}

// Builds the same layout from a signal context; ds, es and ss are not read from it and keep the
// values c already had.
void FillFromSignalContext(const ucontext_t& u, const std::uint8_t* fxsave, Amd64Context& c) {
  const greg_t* g = u.uc_mcontext.gregs;
  auto reg = [g](int i) { return static_cast<std::uint64_t>(g[i]); };
  c.contextFlags = kContextControlIntegerSegments;
  c.rax = reg(REG_RAX), c.rcx = reg(REG_RCX), c.rdx = reg(REG_RDX), c.rbx = reg(REG_RBX);
  c.rsp = reg(REG_RSP), c.rbp = reg(REG_RBP), c.rsi = reg(REG_RSI), c.rdi = reg(REG_RDI);
  c.r8 = reg(REG_R8), c.r9 = reg(REG_R9), c.r10 = reg(REG_R10), c.r11 = reg(REG_R11);
  c.r12 = reg(REG_R12), c.r13 = reg(REG_R13), c.r14 = reg(REG_R14), c.r15 = reg(REG_R15);
  c.rip = reg(REG_RIP);
  c.eflags = static_cast<std::uint32_t>(reg(REG_EFL));
  // cs, gs and fs share one slot, lowest first.
  const std::uint64_t segments = reg(REG_CSGSFS);
  c.cs = static_cast<std::uint16_t>(segments);
  c.gs = static_cast<std::uint16_t>(segments >> 16);
  c.fs = static_cast<std::uint16_t>(segments >> 32);
  if (fxsave != nullptr) {
    std::memcpy(c.fltSave, fxsave, 512);
    // MXCSR sits at byte 24 of the FXSAVE area.
    std::memcpy(&c.mxCsr, fxsave + 24, sizeof(c.mxCsr));
    c.contextFlags |= kContextFloatingPoint;
  }
}

// Polls without blocking every millisecond, so a thread that never stops cannot hold the dump past
// the deadline; returns true only when the thread reported a stop, false on a wait error or at the
// deadline.
bool WaitStopped(pid_t tid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(tid, &status, __WALL | WNOHANG);
    if (r == tid) return WIFSTOPPED(status);
    if (r < 0 || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<HeldThread> HoldThreads(DWORD processId) {
  std::vector<HeldThread> held;
  const auto allBy = Clock::now() + kAllStopsBound;
  for (pid_t tid : ListThreads(processId)) {
    HeldThread t;
    t.tid = tid;
    // SEIZE attaches without stopping the thread and INTERRUPT then asks it to stop; a thread
    // failing either step is still listed, with an empty context.
    t.attached = ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0;
    if (t.attached && ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0)
      t.stopped = WaitStopped(tid, std::min(allBy, Clock::now() + kStopBound));
    if (t.stopped) {
      user_regs_struct regs{};
      user_fpregs_struct fp{};
      if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
        const bool haveFp = ptrace(PTRACE_GETFPREGS, tid, nullptr, &fp) == 0;
        FillFromRegisters(regs, haveFp ? &fp : nullptr, t.context);
      }
    }
    held.push_back(t);
  }
  return held;
}

void ReleaseThreads(const std::vector<HeldThread>& held) {
  // A thread that never stopped is let go when this process ends.
  for (const auto& t : held)
    if (t.stopped) ptrace(PTRACE_DETACH, t.tid, nullptr, nullptr);
}

// The exception as the failing process recorded it, and the failing thread's context.
struct Failure {
  // known means the exception record was read; haveContext means the failing thread's context was
  // read and converted.
  bool known = false;
  EXCEPTION_RECORD record{};
  bool haveContext = false;
  Amd64Context context{};
};

// With ClientPointers set, ExceptionPointers and everything it points to, including the fpregs
// pointer inside the ucontext, are addresses in the dumped process and are read through Memory;
// otherwise they are dereferenced in this process. ContextRecord is read as a ucontext_t. If the
// first read fails, nothing is known.
Failure ReadFailure(const Memory& memory, const MINIDUMP_EXCEPTION_INFORMATION& info) {
  Failure f;
  EXCEPTION_POINTERS pointers{};
  ucontext_t context{};
  std::uint8_t fxsave[512];
  bool haveFx = false;
  if (info.ClientPointers) {
    const auto at = reinterpret_cast<std::uint64_t>(info.ExceptionPointers);
    if (!memory.Read(at, &pointers, sizeof(pointers))) return f;
    f.known = pointers.ExceptionRecord != nullptr &&
              memory.Read(reinterpret_cast<std::uint64_t>(pointers.ExceptionRecord), &f.record,
                          sizeof(f.record));
    f.haveContext = pointers.ContextRecord != nullptr &&
                    memory.Read(reinterpret_cast<std::uint64_t>(pointers.ContextRecord), &context,
                                sizeof(context));
    haveFx = f.haveContext && context.uc_mcontext.fpregs != nullptr &&
             memory.Read(reinterpret_cast<std::uint64_t>(context.uc_mcontext.fpregs), fxsave,
                         sizeof(fxsave));
  } else {
    pointers = *info.ExceptionPointers;
    if ((f.known = pointers.ExceptionRecord != nullptr)) f.record = *pointers.ExceptionRecord;
    if ((f.haveContext = pointers.ContextRecord != nullptr)) context = *pointers.ContextRecord;
    if ((haveFx = f.haveContext && context.uc_mcontext.fpregs != nullptr))
      std::memcpy(fxsave, context.uc_mcontext.fpregs, sizeof(fxsave));
  }
  // Floating point is added only when the FXSAVE area behind fpregs was read.
  if (f.haveContext) FillFromSignalContext(context, haveFx ? fxsave : nullptr, f.context);
  return f;
}

// The ELF build id of a module file, which lets a reader find its symbols.
std::vector<std::uint8_t> BuildId(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr eh{};
  // Only 64-bit ELF files with the expected program header entry size and at most 256 entries are
  // searched; anything else, including a missing file, gives an empty id.
  if (!in.read(reinterpret_cast<char*>(&eh), sizeof(eh)) ||
      std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum > 256)
    return {};
  std::vector<Elf64_Phdr> phdrs(eh.e_phnum);
  in.seekg(static_cast<std::streamoff>(eh.e_phoff));
  if (!in.read(reinterpret_cast<char*>(phdrs.data()),
               static_cast<std::streamsize>(phdrs.size() * sizeof(Elf64_Phdr))))
    return {};
  for (const auto& ph : phdrs) {
    // Note segments larger than 64 KiB are skipped to bound the read.
    if (ph.p_type != PT_NOTE || ph.p_filesz > 65536) continue;
    std::vector<std::uint8_t> notes(ph.p_filesz);
    in.seekg(static_cast<std::streamoff>(ph.p_offset));
    if (!in.read(reinterpret_cast<char*>(notes.data()), static_cast<std::streamsize>(notes.size())))
      continue;
    std::size_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
      Elf64_Nhdr nh;
      std::memcpy(&nh, notes.data() + at, sizeof(nh));
      const std::size_t name = at + sizeof(nh);
      // Name and descriptor are each padded to 4 bytes: a GNU note with namesz 4 and descsz 20 has
      // its name at at+12, its descriptor at at+16 and the next note at at+36.
      const std::size_t desc = name + ((nh.n_namesz + 3) & ~3u);
      const std::size_t next = desc + ((nh.n_descsz + 3) & ~3u);
      // A note running past the segment ends the scan of that segment.
      if (next > notes.size()) break;
      if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 &&
          std::memcmp(notes.data() + name, "GNU", 4) == 0)
        return {notes.begin() + static_cast<std::ptrdiff_t>(desc),
                notes.begin() + static_cast<std::ptrdiff_t>(desc + nh.n_descsz)};
      at = next;
    }
  }
  return {};
}

// Merges all mappings of one absolute path into a span, skipping paths not starting with a slash.
// Modules are listed in the order their first mapping appears, and only files with at least one
// executable mapping are listed.
void AddModules(Image& image, const std::vector<Mapping>& maps, std::vector<Directory>& dir) {
  struct Span {
    std::uint64_t base = 0, end = 0;
    bool executable = false;
  };
  std::vector<std::string> order;
  std::map<std::string, Span> spans;
  for (const auto& m : maps) {
    if (m.path.empty() || m.path[0] != '/') continue;
    auto [it, added] = spans.try_emplace(m.path, Span{m.start - m.offset, m.end, false});
    if (added) order.push_back(m.path);
    // The base is the lowest start minus file offset, clamped at zero: mappings 0x400000-0x401000
    // at offset 0 and 0x401000-0x405000 at offset 0x1000 both give base 0x400000, end 0x405000,
    // size 0x5000.
    it->second.base = std::min(it->second.base, m.start - std::min(m.start, m.offset));
    it->second.end = std::max(it->second.end, m.end);
    it->second.executable = it->second.executable || m.executable;
  }
  std::vector<Module> modules;
  for (const auto& path : order) {
    const Span& s = spans[path];
    if (!s.executable) continue;
    Module mod{};
    mod.base = s.base;
    // Sizes beyond 32 bits are capped at 0xFFFFFFFF.
    mod.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.end - s.base, 0xFFFFFFFFu));
    mod.nameRva = image.AppendString(path);
    const std::vector<std::uint8_t> id = BuildId(path);
    if (!id.empty()) {
      // The CodeView record is the 4-byte signature followed by the raw build id bytes; a module
      // without a build id gets no record.
      std::vector<std::uint8_t> cv(sizeof(kCvSignatureElf));
      std::memcpy(cv.data(), &kCvSignatureElf, sizeof(kCvSignatureElf));
      cv.insert(cv.end(), id.begin(), id.end());
      mod.cvRecord = image.AppendLocated(cv.data(), cv.size());
    }
    modules.push_back(mod);
  }
  dir.push_back({kModuleListStream, image.AppendList(modules)});
}

// major, minor and build come from the first three dot-separated numbers of the kernel release,
// and any that sscanf cannot fill stay zero; the full uname text becomes the CSD string, empty if
// uname fails.
void AddSystemInfo(Image& image, std::vector<Directory>& dir) {
  SystemInfo info{};
  info.architecture = kArchitectureAmd64;
  // The processor count is capped at 255 to fit one byte.
  info.processors = static_cast<std::uint8_t>(std::min(sysconf(_SC_NPROCESSORS_ONLN), 255L));
  info.productType = 1;
  info.platform = kPlatformLinux;
  utsname names{};
  std::string csd;
  if (uname(&names) == 0) {
    std::sscanf(names.release, "%u.%u.%u", &info.major, &info.minor, &info.build);
    csd = std::string(names.sysname) + " " + names.release + " " + names.version + " " +
          names.machine;
  }
  info.csdVersionRva = image.AppendString(csd);
  dir.push_back({kSystemInfoStream, image.AppendLocated(&info, sizeof(info))});
}

}  // namespace

// Fails with ERROR_INVALID_PARAMETER for process id zero, the caller's own id or a missing file
// handle, and with ERROR_ACCESS_DENIED when the maps cannot be read. After that, no failed thread,
// stack or file read stops the dump; only a failed WriteFile returns FALSE.
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception, const void* userStreams,
                       const void* callback) {
  // Threads of the calling process cannot be held by it: the dump is written from outside.
  if (processId == 0 || processId == static_cast<DWORD>(getpid()) || file == nullptr ||
      file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string proc = "/proc/" + std::to_string(processId);
  // An empty read means no such process or no permission, found before any thread is stopped.
  if (ReadText(proc + "/maps").empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }

  std::vector<HeldThread> held = HoldThreads(processId);
  // Read once the threads are held: a thread started meanwhile has its stack mapped by now.
  const std::string mapsText = ReadText(proc + "/maps");
  const std::vector<Mapping> maps = ParseMaps(mapsText);
  const Memory memory(processId);
  Failure failure;
  // Without exception pointers the failure stays unknown, and every thread uses the context from
  // its ptrace stop.
  if (exception != nullptr && exception->ExceptionPointers != nullptr)
    failure = ReadFailure(memory, *exception);

  Image image;
  // streamCount and directoryRva are placeholders until the directory has been appended.
  Header header{kSignature, kFormatVersion, 0, 0, 0, static_cast<std::uint32_t>(std::time(nullptr)),
                0};
  image.Append(&header, sizeof(header));
  std::vector<Directory> dir;

  std::vector<Thread> threads;
  std::vector<MemoryDescriptor> stacks;
  Location failingContext{};
  for (auto& t : held) {
    Thread entry{};
    entry.id = static_cast<std::uint32_t>(t.tid);
    const bool failing = exception != nullptr && exception->ThreadId == entry.id;
    // The failing thread takes the context saved with the exception, when one was read, instead of
    // the registers from its ptrace stop.
    const Amd64Context& context = failing && failure.haveContext ? failure.context : t.context;
    // A thread with no context, because it never stopped or its registers were unreadable, gets
    // neither a context nor a stack.
    if (context.contextFlags != 0) {
      entry.context = image.AppendLocated(&context, sizeof(context));
      if (failing) failingContext = entry.context;
      const std::uint64_t sp = context.rsp;
      // After a stack overflow the pointer is just below its stack, in the guard gap.
      auto m = std::find_if(maps.begin(), maps.end(), [sp](const Mapping& x) {
        // Picks the first mapping ending above sp whose start is at most 1 MiB above sp, so sp may
        // lie inside it or in the gap just below it.
        return x.end > sp && x.start <= sp + kStackGuardGap;
      });
      if (m != maps.end()) {
        // From 128 bytes below sp, but not below the mapping start or zero, up to 256 KiB on and
        // not past the mapping end: sp 0x7ffd0000 copies 0x7ffcff80 up to 0x7ffdff80 or the
        // mapping end.
        const std::uint64_t from = std::max(m->start, sp - std::min(sp, kRedZone));
        const std::uint64_t to = std::min(m->end, from + kStackLimit);
        std::vector<std::uint8_t> stack(to - from);
        // A stack that cannot be read whole is dropped, leaving the thread with a context but no
        // stack.
        if (memory.Read(from, stack.data(), stack.size())) {
          entry.stack = {from, image.AppendLocated(stack.data(), stack.size())};
          stacks.push_back(entry.stack);
        }
      }
    }
    threads.push_back(entry);
  }
  // Released only after every stack was copied; everything after this reads files or data already
  // copied.
  ReleaseThreads(held);

  dir.push_back({kThreadListStream, image.AppendList(threads)});
  // The memory list holds only the copied stacks; each descriptor points at the same bytes as its
  // thread's stack entry.
  dir.push_back({kMemoryListStream, image.AppendList(stacks)});

  AddModules(image, maps, dir);

  if (exception != nullptr) {
    ExceptionStream ex{};
    ex.threadId = exception->ThreadId;
    // Parameters are capped at EXCEPTION_MAXIMUM_PARAMETERS, the length of information.
    if (failure.known) {
      ex.code = failure.record.ExceptionCode;
      ex.flags = failure.record.ExceptionFlags;
      ex.address = reinterpret_cast<std::uint64_t>(failure.record.ExceptionAddress);
      ex.parameterCount = std::min(failure.record.NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
      for (DWORD i = 0; i < ex.parameterCount; ++i)
        ex.information[i] = failure.record.ExceptionInformation[i];
    }
    // Stays zero when the failing thread was not listed or had no context.
    ex.context = failingContext;
    dir.push_back({kExceptionStream, image.AppendLocated(&ex, sizeof(ex))});
  }

  AddSystemInfo(image, dir);
  // Six 32-bit words: the structure size, 24, the flag saying a process id is present, then the
  // id; the rest stay zero.
  const std::uint32_t miscInfo[6] = {sizeof(miscInfo), kMiscProcessId, processId, 0, 0, 0};
  dir.push_back({kMiscInfoStream, image.AppendLocated(miscInfo, sizeof(miscInfo))});
  // The maps text read after holding the threads, the same text the stacks and modules were taken
  // from.
  dir.push_back({kLinuxMapsStream, image.AppendLocated(mapsText.data(), mapsText.size())});
  for (const auto& [type, file] :
       {std::pair{kLinuxProcStatusStream, "/status"}, std::pair{kLinuxCmdLineStream, "/cmdline"}}) {
    // An unreadable file still adds its stream, empty.
    const std::string text = ReadText(proc + file);
    dir.push_back({type, image.AppendLocated(text.data(), text.size())});
  }

  header.streamCount = static_cast<std::uint32_t>(dir.size());
  // The directory goes last so every stream offset is known; the completed header then replaces
  // the placeholder at offset 0.
  header.directoryRva = image.Append(dir.data(), dir.size() * sizeof(Directory));
  image.Patch(0, header);

  const auto& bytes = image.Bytes();
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Written in chunks of at most 1 GiB to fit the DWORD count; a failed or zero-byte write
    // returns FALSE and leaves a partial file.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return FALSE;
    done += written;
  }
  return TRUE;
}

namespace {

// Runs at static initialisation, so GetProcAddress on the dbghelp module finds MiniDumpWriteDump.
const bool kRegistered = [] {
  win32::RegisterSystemExport(L"dbghelp", "MiniDumpWriteDump",
                              reinterpret_cast<FARPROC>(&MiniDumpWriteDump));
  return true;
}();

}  // namespace
