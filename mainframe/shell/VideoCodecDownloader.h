#pragma once
// Downloads the video-codec package into a fixed file of the temporary folder, then its
// signature beside it, and posts the result to the main window (kMsgMainCommand, code 32, an
// owned copy of the package's result record; its error code is the first failure's).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "MainCommandMessage.h"
#include "utility/HttpDownload.h"
#include "win32/Types.h"

inline constexpr WPARAM kCmdCodecPackageDownloaded = 32;

class VideoCodecDownloader : public IHttpDownloadEvent {
 public:
  VideoCodecDownloader();
  ~VideoCodecDownloader();
  VideoCodecDownloader(const VideoCodecDownloader&) = delete;
  VideoCodecDownloader& operator=(const VideoCodecDownloader&) = delete;

  // The package's file in the user's own temporary folder (empty without one); its signature
  // is this + ".sig".
  static std::wstring TargetFile();

  void SetNotifyWindow(HWND notify) { m_notify = notify; }
  bool IsBusy() const { return m_busy; }
  void Start(const std::wstring& url);
  // Stops the download; what it was still doing is never reported.
  void Cancel();

  void OnDownloadComplete(const DownloadResult& result) override;
  void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
  void OnDownloadProgress(DWORD percent, const DownloadTask& task) override;
  void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}

 private:
  void Finish(const DownloadResult& package, DWORD errorCode);

  CHttpDownload m_download;
  std::atomic<bool> m_busy{false};
  std::atomic<HWND> m_notify{nullptr};
  // Each start gets a new generation; results of an older one are dropped.
  std::atomic<std::uint32_t> m_generation{0};
  std::mutex m_lock;
  DownloadResult m_package;  // the package's result while its signature downloads
};
