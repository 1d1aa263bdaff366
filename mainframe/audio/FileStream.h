#pragma once
// A local song as the engine reads it: a read-only file behind ISourceStream, with a 64 KB
// read-ahead so that the engine's small reads cost few file reads. A file that does not open
// still makes a stream: size 0, every read fails, IsEnd is true. One reader thread at a time.
#include <memory>
#include <string>

#include "VelnorUnknown.h"
#include "vlplayer/VLPlayer.h"
#include "win32/File.h"

class FileStream final : public velnor::UnknownWith<ISourceStream> {
 public:
  static constexpr int kCapacity = 65536;

  // `result`, when given and not negative, receives S_OK for an open file, else E_FAIL.
  FileStream(const std::wstring& path, IUnknown* outer, HRESULT* result);
  ~FileStream() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT Abort() override;
  HRESULT ClearAbort() override;
  HRESULT GetSize(int64_t* size) override;
  HRESULT GetPosition(int64_t* position) override;
  HRESULT IsEnd(bool* end) override;
  HRESULT Read(void* buffer, int size, int* read) override;
  HRESULT Seek(int64_t position) override;

 private:
  int64_t FileSize();
  HRESULT BufferedRead(void* buffer, int size, int* delivered);

  HANDLE m_hFile = nullptr;
  bool m_bAbort = false;
  int64_t m_position = 0;
  std::unique_ptr<unsigned char[]> m_buffer;
  int m_offset = 0;
  int m_filled = 0;
};
