/*
 * Serves a local file read-only through ISourceStream and reads the file in 64 KB blocks.
 * m_position is the caller's position in the stream. The buffer holds m_filled bytes of the file,
 * starting at m_position - m_offset. Read goes through BufferedRead and moves m_position by
 * whatever arrived. Seek only moves m_offset when the target lies inside that window; otherwise it
 * moves the file pointer and empties the window.
 */
#include "FileStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "win32/Error.h"

namespace {

void CloseFile(HANDLE file) {
  if (file != nullptr && file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

FileStream::FileStream(const std::wstring& path, IUnknown* outer, HRESULT* result)
    : UnknownWith(outer), m_buffer(new (std::nothrow) unsigned char[kCapacity]) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  m_hFile = file == INVALID_HANDLE_VALUE ? nullptr : file;
  // A negative *result from before is kept, so an S_OK here cannot overwrite an earlier failure.
  if (result != nullptr && *result >= 0) *result = m_hFile ? S_OK : E_FAIL;
}

FileStream::~FileStream() { CloseFile(m_hFile); }

HRESULT FileStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object != nullptr && iid == IID_ISourceStream) {
    ISourceStream* stream = this;
    stream->AddRef();
    *object = stream;
    return S_OK;
  }
  return Unknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT FileStream::Abort() {
  m_bAbort = true;
  return S_OK;
}

HRESULT FileStream::ClearAbort() {
  m_bAbort = false;
  return S_OK;
}

int64_t FileStream::FileSize() {
  if (m_hFile == nullptr) return 0;
  DWORD high = 0;
  // GetFileSize returns INVALID_FILE_SIZE both on error and when the real low half is 0xFFFFFFFF.
  // Clearing the last error first tells the two apart, and an error yields size 0.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(m_hFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

HRESULT FileStream::GetSize(int64_t* size) {
  if (size == nullptr) return E_POINTER;
  *size = FileSize();
  return S_OK;
}

HRESULT FileStream::GetPosition(int64_t* position) {
  if (position == nullptr) return E_POINTER;
  *position = m_position;
  return S_OK;
}

HRESULT FileStream::IsEnd(bool* end) {
  if (end == nullptr) return E_POINTER;
  *end = m_position >= FileSize();
  return S_OK;
}

HRESULT FileStream::Read(void* buffer, int size, int* read) {
  // While aborted, nothing is read and the position stays put until ClearAbort.
  if (m_bAbort) {
    if (read) *read = 0;
    return S_FALSE;
  }
  int delivered = 0;
  const HRESULT hr = BufferedRead(buffer, size, &delivered);
  // The position moves by the bytes actually delivered, even when BufferedRead comes up short with
  // E_FAIL.
  m_position += delivered;
  if (read) *read = delivered;
  return hr;
}

HRESULT FileStream::BufferedRead(void* buffer, int size, int* delivered) {
  if (buffer == nullptr || size < 0 || !m_buffer) return E_FAIL;
  auto* out = static_cast<unsigned char*>(buffer);
  // Example: with 65536 filled, offset 65000 and size 1000, n is 536 from the window. The
  // remaining 464 are below kCapacity, so the buffer is refilled and 464 bytes are taken from it,
  // leaving offset at 464.
  const int n = std::min(m_filled - m_offset, size);
  std::memcpy(out, m_buffer.get() + m_offset, static_cast<size_t>(n));
  m_offset += n;
  *delivered = n;
  if (n == size) return S_OK;
  m_offset = m_filled = 0;
  const int rest = size - n;
  DWORD got = 0;
  // A remainder of a full block or more goes straight into the caller's memory and leaves the
  // window empty.
  if (rest >= kCapacity) {
    ReadFile(m_hFile, out + n, static_cast<DWORD>(rest), &got, nullptr);
    *delivered += static_cast<int>(got);
  } else {
    if (!ReadFile(m_hFile, m_buffer.get(), kCapacity, &got, nullptr)) return E_FAIL;
    m_filled = static_cast<int>(got);
    const int take = std::min(m_filled, rest);
    std::memcpy(out + n, m_buffer.get(), static_cast<size_t>(take));
    m_offset = take;
    *delivered += take;
  }
  // Fewer bytes than asked, as at end of file, give E_FAIL while *delivered still counts what
  // arrived.
  return *delivered == size ? S_OK : E_FAIL;
}

HRESULT FileStream::Seek(int64_t position) {
  if (position == m_position) return S_OK;
  // Example: at position 10000 with offset 2000 and 65536 filled, the window spans file bytes 8000
  // to 73535. Seeking to 50000 just sets offset to 42000, without touching the file.
  const int64_t windowStart = m_position - m_offset;
  if (position >= windowStart && position < windowStart + m_filled) {
    m_offset += static_cast<int>(position - m_position);
    m_position = position;
    return S_OK;
  }
  if (m_hFile == nullptr) return E_FAIL;
  LONG high = static_cast<LONG>(position >> 32);
  SetLastError(ERROR_SUCCESS);
  const DWORD low =
      SetFilePointer(m_hFile, static_cast<LONG>(position & 0xFFFFFFFF), &high, FILE_BEGIN);
  const int64_t reached =
      static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low);
  // The pointer must land exactly on position; the last-error check works as in FileSize.
  if ((low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) || reached != position)
    return E_FAIL;
  m_position = position;
  m_offset = m_filled = 0;
  return S_OK;
}
