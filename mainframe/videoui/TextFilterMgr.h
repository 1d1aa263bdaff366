#pragma once
// The subtitle bad-word filter: while the performer is live and the subtitle runs, the
// subtitle text goes through the site's filter and the filtered text replaces it on the
// picture. Answers arrive on the downloader's threads; they reach the picture, and a retry
// reaches the downloader, only through the filter's own window on the UI thread.
//
// Settings (CorvaneBobo.ini): "SiteHost" the site (default http://www.cvtembra.example),
// "TextFilterSignKey" the text that signs each request, which the site shares.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "utility/HttpDownload.h"
#include "utility/ITimerEvent.h"
#include "win32/Types.h"

class VideoSource;

class TextFilterMgr : public IHttpDownloadEvent, public ITimerEvent {
 public:
  static constexpr const wchar_t* kWelcomeText = L"欢迎使用Corvane Tembra";

  explicit TextFilterMgr(VideoSource** videoSource = nullptr);
  ~TextFilterMgr();
  TextFilterMgr(const TextFilterMgr&) = delete;
  TextFilterMgr& operator=(const TextFilterMgr&) = delete;

  void SetInputText(const std::wstring& text);
  // Going live sends the text again, even when it was filtered before.
  void SetLive(bool live);
  void SetEnabled(bool enabled);
  bool IsLive() const { return m_bLive; }
  bool IsEnabled() const { return m_bEnabled; }
  void Refilter() { Filter(true); }
  void Filter(bool reuse);

  void OnDownloadComplete(const DownloadResult& result) override;
  void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
  void OnDownloadProgress(DWORD, const DownloadTask&) override {}
  void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}
  void OnTimer(UINT_PTR) override {}

  // "data" of an object answer whose "status" is the number 1.
  static bool ParseFilterReply(const std::string* reply, std::wstring& out);
  // The request for a text: the filter's address with the encoded [text, nonce, signature].
  static std::wstring BuildRequestUrl(const std::wstring& text, const std::string& nonce);
  // 16 lower-case hexadecimal digits from the system's random source.
  static std::string MakeNonce();
  // Tests fix the nonce; an empty function restores the random one.
  static void SetNonceSource(std::function<std::string()> source);

 private:
  struct Request;
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void EnsureWindow();
  // Under the lock.
  void Send(const std::wstring& url, const std::wstring& text);
  bool MayRetry(const std::wstring& text) const;
  void PostTitle(const std::wstring& text);
  void ShowTitle(std::wstring text);

  VideoSource** m_ppVideoSource;
  CHttpDownload m_downloader;
  int m_nAttempts = 1;
  std::wstring m_strInput;
  std::wstring m_strLastInput;
  std::wstring m_strLastResult;
  std::atomic<bool> m_bLive{false};
  std::atomic<bool> m_bEnabled{false};
  mutable std::mutex m_lock;
  HWND m_hWnd = nullptr;
};
