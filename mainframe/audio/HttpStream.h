#pragma once
// A song given by URL, as the player engine reads it while it downloads. The stream owns no
// data: it reads the process's one play-while-download buffer, which the download thread
// fills. Created with no reference, handed to the engine, deleted by the engine's last Release.
#include <string>

#include "VelnorUnknown.h"
#include "vlplayer/VLPlayer.h"

class CHttpStreamBuffer;

class CHttpStream : public velnor::UnknownWith<ILegacyP2PStream> {
 public:
  explicit CHttpStream(IUnknown* outer) : velnor::UnknownWith<ILegacyP2PStream>(outer) {}
  ~CHttpStream() override;
  CHttpStream(const CHttpStream&) = delete;
  CHttpStream& operator=(const CHttpStream&) = delete;

  // Posts the start of the download; without the play-while-download manager the stream is
  // empty and failed (sizes 0, reads -1). Always 0.
  long Open(const std::wstring& url, const std::wstring& backupUrl, const std::wstring& bufferFile);

  int Read(void* buffer, int size) override;
  bool IsSeekable() override { return true; }
  int GetKind() override { return 1; }
  bool IsEnd() override;
  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  int64_t GetDownloadedFromStart() override;
  bool SetOption(int32_t) override { return false; }
  const wchar_t* GetSourceName() override { return L""; }
  bool Restart(int64_t position) override;
  int64_t GetAvailable() override;
  int64_t GetAvailableAt(int64_t position) override;
  int ReadRaw(void* buffer, int size) override { return Read(buffer, size); }

 private:
  CHttpStreamBuffer* m_pBuffer = nullptr;  // null until Open
};
