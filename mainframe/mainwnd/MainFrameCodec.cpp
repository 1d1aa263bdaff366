// The video-codec package: whether the expected version is installed, its download, and its
// installation into the data folder (only with the maker's signature beside it).
#include "CodecSignature.h"
#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "MgrVersionUpdate.h"
#include "SkinZipManager.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/File.h"
#include "win32/Ini.h"

// The codes sent by the downloader and version checker must equal those the command switch
// handles, or their results would reach its default case.
static_assert(kMsgMainCommandPost == kMsgMainCommand);
static_assert(kCmdCodecPackageDownloaded == kCmdCodecDownloaded);
static_assert(kCmdVersionChecked == kCmdVersionResult);

namespace {

// Expected codec version: the installed config.ini check and the local package name both use it.
constexpr const wchar_t* kCodecVersion = L"1.0.0.0";
constexpr const wchar_t* kDownloadHostKey = L"DownloadHost";
constexpr const wchar_t* kDownloadHostDefault = L"http://127.0.0.1:18088";
constexpr const wchar_t* kPackagePath = L"/corvane/plugin/CvtbVideoCodec1.0.0.0.cvz";
// The installer's own code for a package without a valid signature.
constexpr int kUnsignedPackage = 5;

// Folder under the special directory where the codec is installed and its package is kept.
std::wstring CodecDataFolder() { return GetSpecialDir(26) + L"/CVtembra"; }
std::wstring LocalPackage() {
  return CodecDataFolder() + L"/CvtbVideoCodec" + kCodecVersion + L".cvz";
}
std::wstring PackageUrl() {
  return SettingHostUrl(kDownloadHostKey, kDownloadHostDefault, kPackagePath);
}

}  // namespace

// Installed means the VIDEOCODEC Version entry in the codec's config.ini equals the expected
// version exactly; a missing file or entry reads as empty and gives false.
bool CMainFrameWnd::IsVideoCodecInstalled() {
  wchar_t version[64] = {};
  const std::wstring config = CodecDataFolder() + L"/codec/config.ini";
  GetPrivateProfileStringW(L"VIDEOCODEC", L"Version", L"", version, 64, config.c_str());
  return std::wstring(version) == kCodecVersion;
}

// Does nothing while a download is running. A package already on disk is installed first, and the
// download is then started anyway, reporting to this window.
void CMainFrameWnd::DownloadVideoCodec() {
  if (m_codecDownloader.IsBusy()) return;
  const std::wstring local = LocalPackage();
  if (GetFileAttributesW(local.c_str()) != INVALID_FILE_ATTRIBUTES)
    InstallVideoCodec(local.c_str());
  Log(LOG_INFO, "video codec download start");
  m_codecDownloader.SetNotifyWindow(m_hWnd);
  m_codecDownloader.Start(PackageUrl());
}

// A package failing the signature check is deleted along with its signature file and logged with
// the unsigned code; otherwise it is unpacked into the data folder, and any non-zero extract
// result counts as failure.
bool CMainFrameWnd::InstallVideoCodec(const CString& package) {
  const std::wstring path = package.GetString();
  if (!VerifyCodecPackage(path)) {
    Log(LOG_WARNING, "video codec install failed. ret:%d", kUnsignedPackage);
    DeleteFileW(path.c_str());
    DeleteFileW(CodecSignaturePath(path).c_str());
    return false;
  }
  const int result = GetSkinZipManager()->ExtractAll(path, CodecDataFolder());
  if (result != 0) {
    Log(LOG_WARNING, "video codec install failed. ret:%d", result);
    return false;
  }
  Log(LOG_INFO, "video codec install succeed");
  return true;
}

// On success the package and its signature are copied over any files at the local package path and
// then installed; error codes 1 to 7 are logged, and other codes pass silently.
void CMainFrameWnd::OnCodecDownloaded(const DownloadResult* result) {
  if (result == nullptr) return;
  if (result->errorCode == 0) {
    Log(LOG_INFO, "video codec download succeed");
    const std::wstring target = LocalPackage();
    // The signature travels with its package; the install checks it.
    if (CopyFileW(result->file.c_str(), target.c_str(), FALSE) &&
        CopyFileW(CodecSignaturePath(result->file).c_str(), CodecSignaturePath(target).c_str(),
                  FALSE))
      InstallVideoCodec(target.c_str());
    else
      Log(LOG_WARNING, "Copy CvtbVideoCodec cvz file in temp to appdata failed");
  } else if (result->errorCode >= 1 && result->errorCode <= 7) {
    Log(LOG_WARNING, "video codec download complete failed. error code:%d",
        static_cast<int>(result->errorCode));
  }
}

// Text and button come from the advice chosen for the download and install state; the download
// page opens only when the advice offers it and the answer is 1.
void CMainFrameWnd::OnCodecMissing() {
  const CodecAdvice advice = ChooseCodecAdvice(m_codecDownloader.IsBusy(), IsVideoCodecInstalled());
  const int answer = ShowMessageBox(m_hWnd, advice.text, L"提示", 0, advice.button);
  if (advice.offersDownload && answer == 1) OpenWebPage(PackageUrl());
}
