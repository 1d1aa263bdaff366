/*
 * Sends the subtitle input to the site's filtering service and shows the returned text as the
 * video source's title. Filter builds a signed request URL and starts a download.
 * OnDownloadComplete parses the reply, caches the last input and result, and posts either the
 * title or a retry. Both go to a hidden window made by EnsureWindow on the thread that first
 * filters, whose procedure shows titles and resends retries there. m_lock guards the input, the
 * cache, the attempt count and the window handle shared with the completion.
 */
#include "TextFilterMgr.h"

#include <json/json.h>

#include <memory>
#include <random>

#include "BoboIni.h"
#include "JsonReply.h"
#include "VideoSource.h"
#include "tools/Tools.h"
#include "utility/Text.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

constexpr const wchar_t* kFilterPath =
    L"/Services.php?act=RoomService.RoomService&mtd=filterBadWord&args=";
constexpr const wchar_t* kSignKeySetting = L"TextFilterSignKey";
constexpr const wchar_t* kSignKeyDefault = L"cvtb#Subtitle@2015!";
constexpr const wchar_t* kWindowClass = L"CvtbTextFilter";
// Posted to the hidden window: one carries a title to show, the other a request to send again.
constexpr UINT kMsgShowTitle = WM_APP + 1;
constexpr UINT kMsgRetry = WM_APP + 2;
constexpr DWORD kCancelled = 6;
// Counts the first send: with m_nAttempts starting at 1, at most two retries follow, three sends
// in all.
constexpr int kMaxAttempts = 3;

std::mutex g_nonceLock;
// When set, it supplies every nonce in place of the random one.
std::function<std::string()> g_nonceSource;

}  // namespace

// What a request carries to its completion, and what a retry carries back to the UI thread.
struct TextFilterMgr::Request {
  std::wstring url;
  std::wstring text;
  std::string reply;
};

TextFilterMgr::TextFilterMgr(VideoSource** videoSource) : m_ppVideoSource(videoSource) {
  m_downloader.AddEventHandler(this);
}

TextFilterMgr::~TextFilterMgr() {
  m_downloader.CancelAllDownload();
  m_downloader.RemoveEventHandler(this);
  // Titles and retries still queued are freed with the window.
  if (m_hWnd != nullptr) DestroyWindow(m_hWnd);
}

void TextFilterMgr::SetNonceSource(std::function<std::string()> source) {
  std::lock_guard<std::mutex> hold(g_nonceLock);
  g_nonceSource = std::move(source);
}

std::string TextFilterMgr::MakeNonce() {
  {
    std::lock_guard<std::mutex> hold(g_nonceLock);
    if (g_nonceSource) return g_nonceSource();
  }
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string nonce;
  // Sixteen lowercase hex digits, one per draw of random_device.
  for (int i = 0; i < 16; ++i) nonce += kHex[random() % 16];
  return nonce;
}

std::wstring TextFilterMgr::BuildRequestUrl(const std::wstring& text, const std::string& nonce) {
  const std::string key = win32::ToUtf8(GetAppSetting(kSignKeySetting, kSignKeyDefault));
  Json::Value args(Json::arrayValue);
  args.append(win32::ToUtf8(text));
  args.append(nonce);
  // The array is [text, nonce, signature], the signature being the MD5 of the nonce, a comma and
  // the sign key, so a nonce "ab" signs "ab,<key>".
  args.append(md5(nonce + "," + key));
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  // The service reads the compact writer's text, which ends with a line feed.
  const std::string json = Json::writeString(writer, args) + "\n";
  std::wstring host = GetAppSetting(kSiteHostKey, kSiteHostDefault);
  while (!host.empty() && host.back() == L'/') host.pop_back();
  return host + kFilterPath + win32::FromUtf8(CURLEncode::URLEncode(json));
}

bool TextFilterMgr::ParseFilterReply(const std::string* reply, std::wstring& out) {
  Json::Value root;
  if (!ReadJsonObject(reply, root, "get text filter error:%s")) return false;
  const Json::Value& status = root["status"];
  const Json::Value& data = root["data"];
  // The reply must be an object with a numeric status equal to 1 and string data: status 1.0
  // passes, while status "1" or a missing data member fails.
  if (!root.isMember("data") || !root.isMember("status") || !status.isNumeric() ||
      status.asDouble() != 1 || !data.isString())
    return false;
  out = win32::FromUtf8(data.asString());
  return true;
}

void TextFilterMgr::SetInputText(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Only stored here; nothing is sent until Filter runs.
  m_strInput = text;
}

void TextFilterMgr::SetLive(bool live) {
  m_bLive = live;
  // A change in live state always sends a fresh request, while enabling may reuse the cached
  // result for unchanged input.
  Filter(false);
}

void TextFilterMgr::SetEnabled(bool enabled) {
  m_bEnabled = enabled;
  Filter(true);
}

void TextFilterMgr::Filter(bool reuse) {
  if (!m_bLive || !m_bEnabled) return;
  // The window is made before the lock is taken, since EnsureWindow locks m_lock itself.
  EnsureWindow();
  std::lock_guard<std::mutex> hold(m_lock);
  // Empty input and the welcome text are never sent.
  if (m_strInput.empty() || m_strInput == kWelcomeText) return;
  if (reuse && m_strInput == m_strLastInput) {
    // With reuse, an unchanged input shows the cached result at once, on this thread, without a
    // request.
    ShowTitle(m_strLastResult);
    Log(LOG_INFO, L"subtitle last result: %s", m_strLastResult.c_str());
    return;
  }
  const std::wstring url = BuildRequestUrl(m_strInput, MakeNonce());
  // Each new text starts its own count of attempts.
  m_nAttempts = 1;
  Log(LOG_INFO, L"subtitle input text: %s", m_strInput.c_str());
  Send(url, m_strInput);
}

void TextFilterMgr::Send(const std::wstring& url, const std::wstring& text) {
  // The request travels as the download's user value; the downloader holds it only when the start
  // succeeds, otherwise the unique_ptr frees it here.
  auto request = std::make_unique<Request>(Request{url, text, {}});
  // The same text in flight already answers for this one.
  if (m_downloader.StartDownload(url, L"", &request->reply,
                                 reinterpret_cast<DWORD_PTR>(request.get()), 0, 2048, 5000))
    request.release();
}

bool TextFilterMgr::MayRetry(const std::wstring& text) const {
  // Runs under m_lock; a newer input, or filtering switched off or not live, stops the retries of
  // an older text.
  return m_nAttempts < kMaxAttempts && m_bLive && m_bEnabled && m_strInput == text;
}

void TextFilterMgr::OnDownloadComplete(const DownloadResult& result) {
  // Ownership comes back from the user value, so the request is freed on every path that does not
  // post it.
  std::unique_ptr<Request> request(reinterpret_cast<Request*>(result.userValue));
  if (request == nullptr) return;
  std::lock_guard<std::mutex> hold(m_lock);
  bool retry = false;
  if (result.errorCode != 0) {
    Log(LOG_ERROR, L"text filter fail,code:%u,url:%s\n", result.errorCode,
        UrlForLog(result.url).c_str());
    // A cancelled download is not retried.
    retry = result.errorCode != kCancelled && MayRetry(request->text);
  } else {
    std::wstring filtered;
    if (!ParseFilterReply(&request->reply, filtered)) {
      retry = MayRetry(request->text);
    } else if (!filtered.empty()) {
      m_strLastInput = request->text;
      m_strLastResult = filtered;
      PostTitle(filtered);
    }
  }
  // Without a window the retry is dropped and the request freed.
  if (retry && m_hWnd != nullptr) {
    // Sent again from the UI thread, where every send of this filter starts.
    ++m_nAttempts;
    request->reply.clear();
    win32::PostRecord(m_hWnd, kMsgRetry, 0, std::move(request));
  }
}

void TextFilterMgr::PostTitle(const std::wstring& text) {
  // Posting hands the title to the hidden window, so ShowTitle runs on that window's thread; with
  // no window the title is dropped.
  if (m_hWnd != nullptr)
    win32::PostRecord(m_hWnd, kMsgShowTitle, 0, std::make_unique<std::wstring>(text));
}

void TextFilterMgr::ShowTitle(std::wstring text) {
  // Either the pointer to the source or the source itself may be null; then nothing is shown.
  VideoSource* source = m_ppVideoSource != nullptr ? *m_ppVideoSource : nullptr;
  if (source != nullptr) source->SetTitleText(text.data());
}

void TextFilterMgr::EnsureWindow() {
  if (m_hWnd != nullptr) return;
  // The class is registered once per process; if that fails no window is made, and titles and
  // retries are dropped.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return;
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                              nullptr);
  if (hwnd == nullptr) return;
  // The object is stored with the window so WindowProc can find it; messages arriving before this
  // see no object and go to DefWindowProc.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  std::lock_guard<std::mutex> hold(m_lock);
  // Set under the lock because the completion reads it while holding m_lock.
  m_hWnd = hwnd;
}

LRESULT TextFilterMgr::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TextFilterMgr*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr && message == kMsgShowTitle) {
    // TakeRecord takes back the posted record, so it is freed after use.
    if (auto text = win32::TakeRecord<std::wstring>(lParam)) self->ShowTitle(std::move(*text));
    return 0;
  }
  if (self != nullptr && message == kMsgRetry) {
    if (auto request = win32::TakeRecord<Request>(lParam)) {
      std::lock_guard<std::mutex> hold(self->m_lock);
      // The state is checked again: if the input changed or filtering stopped after the retry was
      // posted, it is not sent.
      if (self->m_bLive && self->m_bEnabled && self->m_strInput == request->text)
        self->Send(request->url, request->text);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
