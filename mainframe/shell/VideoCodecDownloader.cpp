#include "VideoCodecDownloader.h"

#include <memory>

#include "CodecSignature.h"
#include "RetriedStart.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/File.h"
#include "win32/PostRecord.h"

namespace {

// userValue: the generation in the high bits, the part (package or signature) in bit 0.
constexpr DWORD_PTR kPackagePart = 0;
constexpr DWORD_PTR kSignaturePart = 1;

DWORD_PTR TaskValue(std::uint32_t generation, DWORD_PTR part) {
  return (static_cast<DWORD_PTR>(generation) << 1) | part;
}

}  // namespace

VideoCodecDownloader::VideoCodecDownloader() : m_download(nullptr, 0) {
  m_download.AddEventHandler(this);
}

VideoCodecDownloader::~VideoCodecDownloader() {
  m_download.CancelAllDownload();
  m_download.RemoveEventHandler(this);
}

std::wstring VideoCodecDownloader::TargetFile() {
  // The user's own temporary folder: a fixed name in a shared one could be planted.
  const std::wstring folder = GetTempDir();
  return folder.empty() ? std::wstring() : folder + L"cvtb_down_CvtbVideoCodec.cvz";
}

void VideoCodecDownloader::Start(const std::wstring& url) {
  const std::uint32_t generation = ++m_generation;
  m_busy = true;
  if (TargetFile().empty()) {
    Log(LOG_WARNING, "video codec download has no temporary folder");
    DownloadResult failed;
    failed.url = url;
    Finish(failed, kDownloadFileFailed);
    return;
  }
  // A signature left from an earlier package must never pass for this one's.
  DeleteFileW(CodecSignaturePath(TargetFile()).c_str());
  if (StartRetried([&] {
        return m_download.StartDownload(url, TargetFile(), nullptr,
                                        TaskValue(generation, kPackagePart), 0, 0x32000,
                                        0xFFFFFFFF);
      }))
    return;
  // Still refused: the window hears of the failure like any other.
  Log(LOG_WARNING, L"video codec download refused:%s", url.c_str());
  DownloadResult refused;
  refused.url = url;
  Finish(refused, kDownloadFileFailed);
}

void VideoCodecDownloader::Cancel() {
  ++m_generation;
  m_download.CancelAllDownload();
  m_busy = false;
}

void VideoCodecDownloader::OnDownloadProgress(DWORD percent, const DownloadTask& task) {
  Log(LOG_TRACE, "video codec download percent:%u", percent);
}

void VideoCodecDownloader::OnDownloadComplete(const DownloadResult& result) {
  const std::uint32_t generation = static_cast<std::uint32_t>(result.userValue >> 1);
  if (generation != m_generation.load()) return;
  if ((result.userValue & 1) == kPackagePart) {
    if (result.errorCode != 0) {
      Finish(result, result.errorCode);
      return;
    }
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_package = result;
      m_package.memory = nullptr;
    }
    const std::wstring sigUrl = result.url + L".sig";
    if (!m_download.StartDownload(sigUrl, CodecSignaturePath(TargetFile()), nullptr,
                                  TaskValue(generation, kSignaturePart), 0, 0x32000, 0xFFFFFFFF))
      Finish(result, kDownloadFileFailed);
    return;
  }
  DownloadResult package;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    package = m_package;
  }
  Finish(package, result.errorCode);
}

void VideoCodecDownloader::Finish(const DownloadResult& package, DWORD errorCode) {
  auto copy = std::make_unique<DownloadResult>(package);
  copy->errorCode = errorCode;
  // The copy carries no reply text: the package goes to a file.
  copy->memory = nullptr;
  m_busy = false;
  win32::PostRecord(m_notify.load(), kMsgMainCommandPost, kCmdCodecPackageDownloaded,
                    std::move(copy));
}
