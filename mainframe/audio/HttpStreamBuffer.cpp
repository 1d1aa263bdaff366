/*
 * Holds one song as a single block indexed by file position, with one valid window [validStart,
 * fill) that the download thread fills and the engine reads. A pass begins with Restart, is sized
 * by Allocate when the server answers, and grows through NextChunkSize, WritePointer and Advance.
 * A read outside the window, or at the fill of a stalled pass, asks the caller for a restart.
 * PrepareRestart moves the window at once, so late bytes of the old pass are dropped. A stream
 * other than the owner supersedes the buffer until a pass restarts at 0.
 */
#include "HttpStreamBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "win32/Time.h"

CHttpStreamBuffer::CHttpStreamBuffer(int64_t maxLength, TickSource tick)
    : m_llMaxLength(maxLength), m_tick(std::move(tick)) {
  m_block.lastProgress = Now();
  m_block.step = kFirstStep;
}

CHttpStreamBuffer::~CHttpStreamBuffer() { std::lock_guard<std::mutex> hold(m_lock); }

DWORD CHttpStreamBuffer::Now() const { return m_tick ? m_tick() : GetTickCount(); }

void CHttpStreamBuffer::Touch() { m_block.lastProgress = Now(); }

// Ticks are unsigned, so the difference survives a wrap: lastProgress 0xFFFFFF00 and now 0x100
// differ by 512.
bool CHttpStreamBuffer::Stalled() const {
  // An unknown length is a pass that never got going: waiting on it is a stall too.
  return (m_block.total <= 0 || m_block.fill < m_block.total) &&
         Now() - m_block.lastProgress > kStallMs;
}

int64_t CHttpStreamBuffer::ReaderTotal() const { return m_bSuperseded ? 0 : m_block.total; }

int64_t CHttpStreamBuffer::AvailableAt(int64_t position) const {
  if (m_bSuperseded || position < m_block.validStart || position >= m_block.fill) return 0;
  return m_block.fill - position;
}

int CHttpStreamBuffer::Read(void* buffer, int size, bool& restart, int64_t& restartPos) {
  std::lock_guard<std::mutex> hold(m_lock);
  // A new stream waits for its own download, whatever became of the previous song.
  if (m_bSuperseded) return 0;
  if (m_llReadPos < 0) return -1;
  const bool inWindow = m_llReadPos >= m_block.validStart && m_llReadPos < m_block.fill;
  // A given-up download keeps what came: only reads beyond it fail.
  if (m_bFailed && !inWindow) return -1;
  // At or past the end there is nothing to fetch: a range from there would be refused.
  if (m_block.total > 0 && m_llReadPos >= m_block.total) return 0;
  if (!inWindow) {
    // A restart is asked only when none is pending and the position is either away from fill (a
    // seek outside the window) or at the fill of a stalled pass. Touch restarts the stall clock,
    // so the next read does not ask again at once.
    if (!m_bRestartPending && (m_llReadPos != m_block.fill || Stalled())) {
      Touch();
      restart = true;
      restartPos = m_llReadPos;
    }
    return 0;
  }
  if (size <= 0 || buffer == nullptr) return 0;
  const int n = static_cast<int>(std::min<int64_t>(m_block.fill - m_llReadPos, size));
  std::memcpy(buffer, m_block.data.get() + m_llReadPos, static_cast<size_t>(n));
  m_llReadPos += n;
  // A reader still inside the window restarts a stalled clock, so on catching up with fill it
  // waits kStallMs afresh before asking for a restart.
  if (!m_bRestartPending && Stalled()) Touch();
  return n;
}

bool CHttpStreamBuffer::PrepareRestart(int64_t pos) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_bRestartPending || pos < 0) return false;
  if (m_block.total > 0 && pos >= m_block.total) return false;
  if (pos >= m_block.validStart && pos < m_block.fill) return false;
  // The empty window at pos and the pending flag make Advance drop bytes of the old pass until
  // Allocate accepts an answer for a pass from pos.
  m_llReadPos = pos;
  m_block.fill = pos;
  m_block.validStart = pos;
  Touch();
  m_bRestartPending = true;
  return true;
}

void CHttpStreamBuffer::Restart(int64_t pos, CHttpStream* owner) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Position 0 or below frees the block and clears supersession; this is the only way a superseded
  // buffer becomes readable again.
  if (pos <= 0) {
    m_block.data.reset();
    m_block.total = m_block.validStart = m_block.fill = 0;
    m_block.tailStart = -1;
    Touch();
    m_llReadPos = 0;
    m_bRestartPending = m_bSuperseded = false;
  } else if (m_block.fill < pos) {
    m_llReadPos = pos;
    m_block.fill = pos;
    Touch();
    m_block.validStart = pos;
  } else {
    m_block.fill = pos;
    Touch();
  }
  m_bFailed = false;
  m_pOwner = owner;
  m_block.step = kFirstStep;
}

void CHttpStreamBuffer::RegisterStream(CHttpStream* stream) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Any stream other than the owner supersedes, including the first one after ForgetStream cleared
  // the owner.
  if (stream != m_pOwner) m_bSuperseded = true;
}

void CHttpStreamBuffer::ForgetStream(CHttpStream* stream) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (stream == m_pOwner) m_pOwner = nullptr;
}

bool CHttpStreamBuffer::Allocate(int64_t length, bool keep, int64_t passStart) {
  std::lock_guard<std::mutex> hold(m_lock);
  // A restart prepared while this pass waited for its answer moved the window: the answer is
  // stale and the newer pass sizes the buffer.
  if (m_bRestartPending && m_block.fill != passStart) return true;
  // The pending restart ends only when an answer arrives for a pass that started at the current
  // fill.
  m_bRestartPending = false;
  // The answer continues the file at fill, so the file is fill + length bytes long.
  const int64_t fileLength = m_block.fill + length;
  // Example: a pass from fill 1000 answered with 4000 bytes makes a 5000-byte file; a zero length,
  // or one over the maximum, fails the buffer.
  if (length <= 0 || fileLength > m_llMaxLength) {
    m_bFailed = true;
    return false;
  }
  // With keep, a held block (a loaded partial file) stays only when its length matches and its
  // tail has not yet joined the window.
  if (keep && m_block.data) {
    if (m_block.total == fileLength && m_block.tailStart > 0 && m_block.tailStart < m_block.total)
      return true;
    // A partial cache file of another length is not this song's (or was cut short).
    m_block.data.reset();
    m_block.total = 0;
    m_block.tailStart = -1;
  }
  // Without keep, an existing block is reused only for the same length; any other length fails the
  // buffer.
  if (m_block.data) {
    if (fileLength == m_block.total) return true;
    m_bFailed = true;
    return false;
  }
  m_block.data.reset(new (std::nothrow) BYTE[static_cast<size_t>(fileLength)]);
  if (!m_block.data) return false;
  m_block.total = fileLength;
  m_block.tailStart = -1;
  return true;
}

bool CHttpStreamBuffer::Advance(int64_t count) {
  std::lock_guard<std::mutex> hold(m_lock);
  // While a restart is pending, counted bytes belong to the old pass.
  if (m_bRestartPending) return false;
  m_block.fill += count;
  Touch();
  // Reaching the cached tail completes the file: with tailStart 3000 and total 5000, fill 3000
  // jumps to 5000.
  if (m_block.tailStart > 0 && m_block.tailStart < m_block.total &&
      m_block.fill >= m_block.tailStart) {
    m_block.fill = m_block.total;
    m_block.validStart = std::min(m_block.validStart, m_block.tailStart);
    m_block.tailStart = -1;
    return true;
  }
  return false;
}

DWORD CHttpStreamBuffer::NextChunkSize() {
  std::lock_guard<std::mutex> hold(m_lock);
  const int64_t left = std::max<int64_t>(0, m_block.total - m_block.fill);
  // Each call grows the step by kStepGrowth until it reaches or passes kStepLimit, giving 16384,
  // 49152, 81920 and so on. Each size is capped by the bytes still missing, so a full or unsized
  // block gives 0.
  const DWORD size = static_cast<DWORD>(std::min<int64_t>(m_block.step, left));
  if (m_block.step < kStepLimit) m_block.step += kStepGrowth;
  return size;
}

BYTE* CHttpStreamBuffer::WritePointer() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_block.data || m_block.fill < 0 || m_block.fill > m_block.total) return nullptr;
  return m_block.data.get() + m_block.fill;
}

void CHttpStreamBuffer::Adopt(std::unique_ptr<BYTE[]> data, int64_t size) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_block.data = std::move(data);
  m_block.total = m_block.fill = size;
  m_block.validStart = 0;
  Touch();
  m_llReadPos = 0;
  m_bFailed = false;
}

bool CHttpStreamBuffer::LoadPartial(std::unique_ptr<BYTE[]> data, int64_t size, int64_t tailStart) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_block.fill != m_block.validStart || tailStart <= 0 || tailStart >= size) return false;
  m_block.data = std::move(data);
  m_block.total = size;
  m_block.tailStart = tailStart;
  return true;
}

void CHttpStreamBuffer::MarkFailed() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bFailed = true;
}

bool CHttpStreamBuffer::GetCompleteFile(const BYTE*& data, int64_t& size) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Complete means every byte from 0; a block filled to its end from a later start is only
  // partial.
  if (!m_block.data || m_block.fill < m_block.total || m_block.validStart != 0) return false;
  data = m_block.data.get();
  size = m_block.total;
  return true;
}

bool CHttpStreamBuffer::GetPartialFile(const BYTE*& data, int64_t& size, int64_t& validStart) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_block.data || m_block.fill < m_block.total || m_block.validStart >= m_block.fill)
    return false;
  data = m_block.data.get();
  size = m_block.total;
  validStart = m_block.validStart;
  return true;
}

bool CHttpStreamBuffer::NeedsMore() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_block.total <= 0 || m_block.fill < m_block.total;
}

int64_t CHttpStreamBuffer::GetFill() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_block.fill;
}

int64_t CHttpStreamBuffer::GetTotal() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_block.total;
}

int64_t CHttpStreamBuffer::GetSize() {
  std::lock_guard<std::mutex> hold(m_lock);
  return ReaderTotal();
}

int64_t CHttpStreamBuffer::GetPosition() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_llReadPos;
}

void CHttpStreamBuffer::SetPosition(int64_t position) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_llReadPos = position;
}

int64_t CHttpStreamBuffer::Seek(int64_t offset, int origin) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (origin == 0)
    m_llReadPos = offset;
  else if (origin == 1)
    m_llReadPos += offset;
  else if (origin == 2)
    m_llReadPos = ReaderTotal() + offset;
  return m_llReadPos;
}

bool CHttpStreamBuffer::IsEnd() {
  std::lock_guard<std::mutex> hold(m_lock);
  return ReaderTotal() > 0 && m_llReadPos >= m_block.total;
}

int64_t CHttpStreamBuffer::GetAvailable() {
  std::lock_guard<std::mutex> hold(m_lock);
  return AvailableAt(m_llReadPos);
}

int64_t CHttpStreamBuffer::GetAvailableAt(int64_t position) {
  std::lock_guard<std::mutex> hold(m_lock);
  return AvailableAt(position);
}

int64_t CHttpStreamBuffer::GetDownloadedFromStart() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Only a window that starts at byte 0 of an unsuperseded song counts.
  return m_block.validStart == 0 && !m_bSuperseded ? m_block.fill : 0;
}

bool CHttpStreamBuffer::IsFailed() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bFailed;
}
