/*
 * Adapts the engine's stream calls to the process's one play-while-download manager and its shared
 * buffer. Open registers the stream, posts a download from position 0 and keeps the buffer that
 * StartDownload returns. Read and Restart go through the manager, while position, size and
 * availability queries go straight to that buffer. Without the manager, or before a buffer is
 * held, queries answer 0 or false and Read answers -1.
 */
#include "HttpStream.h"

#include "HttpPlayDownloader.h"
#include "HttpStreamBuffer.h"

CHttpStream::~CHttpStream() {
  // Deleting a stream asks the manager to stop its download; that stop applies only when this
  // stream was the last one posted.
  if (g_pHttpPlayDownloadThreadMgr) g_pHttpPlayDownloadThreadMgr->StopFor(this);
}

long CHttpStream::Open(const std::wstring& url, const std::wstring& backupUrl,
                       const std::wstring& bufferFile) {
  CHttpPlayDownloadThreadMgr* mgr = g_pHttpPlayDownloadThreadMgr;
  if (mgr == nullptr) return 0;
  mgr->RegisterStream(this);
  m_pBuffer = mgr->StartDownload(url, backupUrl, bufferFile, 0, this);
  return 0;
}

int CHttpStream::Read(void* buffer, int size) {
  CHttpPlayDownloadThreadMgr* mgr = g_pHttpPlayDownloadThreadMgr;
  // Without the download thread nothing will ever come: a failed stream, not one to wait for.
  if (m_pBuffer == nullptr || mgr == nullptr) return -1;
  return mgr->ReadFor(buffer, size, this);
}

bool CHttpStream::IsEnd() { return m_pBuffer && m_pBuffer->IsEnd(); }

int64_t CHttpStream::GetPosition() { return m_pBuffer ? m_pBuffer->GetPosition() : 0; }

void CHttpStream::SetPosition(int64_t position) {
  if (m_pBuffer) m_pBuffer->SetPosition(position);
}

int64_t CHttpStream::Seek(int64_t offset, int origin) {
  return m_pBuffer ? m_pBuffer->Seek(offset, origin) : 0;
}

int64_t CHttpStream::GetSize() { return m_pBuffer ? m_pBuffer->GetSize() : 0; }

int64_t CHttpStream::GetDownloadedFromStart() {
  return m_pBuffer ? m_pBuffer->GetDownloadedFromStart() : 0;
}

bool CHttpStream::Restart(int64_t position) {
  CHttpPlayDownloadThreadMgr* mgr = g_pHttpPlayDownloadThreadMgr;
  return m_pBuffer && mgr && mgr->RestartAt(position, this);
}

int64_t CHttpStream::GetAvailable() { return m_pBuffer ? m_pBuffer->GetAvailable() : 0; }

int64_t CHttpStream::GetAvailableAt(int64_t position) {
  return m_pBuffer ? m_pBuffer->GetAvailableAt(position) : 0;
}
