#pragma once
// The memory of the song that is being played while it downloads: the whole file in one block
// indexed by file position, with one window of valid bytes. The play-while-download thread
// sizes, fills and restarts it; the engine's read thread reads it through CHttpStream. Every
// operation takes the buffer's lock; the thread writes received bytes at WritePointer outside
// it, and only the thread frees or replaces the block.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "win32/Types.h"

class CHttpStream;

struct HttpMemoryBlock {
  std::unique_ptr<BYTE[]> data;  // byte i holds the file's byte i; null when none
  int64_t total = 0;             // 0 while unknown
  int64_t validStart = 0;
  int64_t fill = 0;        // end of the valid bytes; the next downloaded byte goes here
  int64_t tailStart = -1;  // a cached tail [tailStart, total) already in the block; -1: none
  DWORD lastProgress = 0;  // tick of the last progress
  DWORD step = 0;          // size of the next network read
};

class CHttpStreamBuffer {
 public:
  using TickSource = std::function<DWORD()>;

  static constexpr DWORD kFirstStep = 16384;
  static constexpr DWORD kStepGrowth = 32768;
  static constexpr DWORD kStepLimit = 524288;
  static constexpr DWORD kStallMs = 5000;
  // Songs are a few megabytes; a server's length is not trusted beyond this.
  static constexpr int64_t kDefaultMaxLength = 256ll << 20;

  explicit CHttpStreamBuffer(int64_t maxLength = kDefaultMaxLength, TickSource tick = {});
  virtual ~CHttpStreamBuffer();
  CHttpStreamBuffer(const CHttpStreamBuffer&) = delete;
  CHttpStreamBuffer& operator=(const CHttpStreamBuffer&) = delete;

  // Bytes copied, 0 when none are there yet, -1 past the downloaded bytes of a failed
  // buffer. A read outside the window, or at fill of a stalled download, asks for a restart at
  // the read position.
  int Read(void* buffer, int size, bool& restart, int64_t& restartPos);
  // Moves the window to pos for a new pass; false when one is already pending, pos is inside
  // the window or pos lies outside the file.
  bool PrepareRestart(int64_t pos);
  // Start of every download pass, on the thread.
  void Restart(int64_t pos, CHttpStream* owner);
  void RegisterStream(CHttpStream* stream);
  // A stream that goes away is no longer the owner: a later stream at the same address must
  // not read this song.
  void ForgetStream(CHttpStream* stream);
  // The server answered `length` bytes for a pass that started at passStart. False (and the
  // buffer failed) when the answer cannot be held.
  bool Allocate(int64_t length, bool keep, int64_t passStart);
  // Counts received bytes; true when the window joined the cached tail.
  bool Advance(int64_t count);
  DWORD NextChunkSize();
  BYTE* WritePointer();
  // A complete cache file becomes the block.
  void Adopt(std::unique_ptr<BYTE[]> data, int64_t size);
  // A partial cache file whose bytes from tailStart on are the song's; only taken while the
  // window is empty, so it never replaces downloaded bytes.
  bool LoadPartial(std::unique_ptr<BYTE[]> data, int64_t size, int64_t tailStart);
  void MarkFailed();
  // The block stays valid until the thread itself restarts or replaces it.
  bool GetCompleteFile(const BYTE*& data, int64_t& size);
  bool GetPartialFile(const BYTE*& data, int64_t& size, int64_t& validStart);
  bool NeedsMore();

  int64_t GetFill();
  int64_t GetTotal();
  // What the reader sees. A stream that waits for its download sees an empty stream of unknown
  // length, not the end of the previous song.
  int64_t GetSize();
  int64_t GetPosition();
  void SetPosition(int64_t position);
  int64_t Seek(int64_t offset, int origin);
  bool IsEnd();
  int64_t GetAvailable();
  int64_t GetAvailableAt(int64_t position);
  int64_t GetDownloadedFromStart();
  bool IsFailed();

 private:
  DWORD Now() const;
  void Touch();
  bool Stalled() const;
  int64_t ReaderTotal() const;
  int64_t AvailableAt(int64_t position) const;

  HttpMemoryBlock m_block;
  int64_t m_llReadPos = 0;
  std::mutex m_lock;
  bool m_bRestartPending = false;
  bool m_bFailed = false;
  bool m_bSuperseded = false;
  CHttpStream* m_pOwner = nullptr;
  const int64_t m_llMaxLength;
  const TickSource m_tick;
};
