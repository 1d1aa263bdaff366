#pragma once
// Song-URL resolution and the listener of its answers. Nothing asks it for a URL: song URLs
// come from the tracker requests of the main window.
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
