#pragma once
// Song-URL resolution and the listener of its answers. Until it lands no URL is resolved.
#include <string>

class IDownloadEvent {
 public:
  virtual void OnSongUrl(const std::wstring& dataKey, const std::wstring& url) = 0;

 protected:
  ~IDownloadEvent() = default;
};

class CDownloadCenter {
 public:
  void SetListener(IDownloadEvent* listener) { m_pListener = listener; }

 private:
  IDownloadEvent* m_pListener = nullptr;
};
