/*
 * Finds, for each operation, the display window whose current source type matches the kind the
 * operation is about, and runs the operation on that window's source under the window's lock.
 * WithSourceOf carries this: the window is picked by type without its lock, so its source can be
 * replaced before the lock is taken. A dynamic_cast under the lock checks the source still is the
 * expected class, and falls back to a per-operation default otherwise. The device-format listing
 * needs no window: it walks the device's capabilities and orders them.
 */
#include "DisplaySourceOperation.h"

#include <algorithm>

#include "CamSourse.h"
#include "DeskSource.h"
#include "DisplaySource.h"
#include "GraphHelpers.h"
#include "MediaSource.h"
#include "PicSource.h"
#include "dshow/MediaType.h"
#include "tools/Tools.h"
#include "win32/Strings.h"

namespace {

// Runs f on the window's source under its lock when it still is a T; `otherwise` when no
// window or another kind of source is there.
template <class T, class R, class F>
R WithSourceOf(DisplaySource* window, R otherwise, F&& f) {
  // A null window, as GetDisplaySourceFromType returns when no window shows the type, gives the
  // fallback without taking any lock.
  if (window == nullptr) return otherwise;
  return window->WithSource([&](BaseSource* source) {
    // The cast also yields null for an empty window, so a null source and a source of another
    // class both give `otherwise`.
    T* typed = dynamic_cast<T*>(source);
    return typed != nullptr ? f(typed) : otherwise;
  });
}

bool IsDeskType(videotype type) { return type == kVideoDesk || type == kVideoDeskKeepAspect; }

}  // namespace

DisplaySource* DisplaySourceOperation::GetDisplaySourceFromType(videotype type) {
  // Each window's type is read without its lock, so the answer may be stale once WithSourceOf
  // locks; the cast there catches a source of another kind.
  if (m_pFirst != nullptr && m_pFirst->CurrentType() == type) return m_pFirst;
  if (m_pSecond != nullptr && m_pSecond->CurrentType() == type) return m_pSecond;
  return nullptr;
}

videotype DisplaySourceOperation::GetLastVideoType(videotype type) {
  DisplaySource* window = GetDisplaySourceFromType(type);
  return window != nullptr ? window->lastType.load() : kVideoNone;
}

void DisplaySourceOperation::SetDeskCapRect(videotype type, int top, int left, int right,
                                            int bottom) {
  if (!IsDeskType(type)) return;
  DisplaySource* window = GetDisplaySourceFromType(type);
  // Unlike ToCapture and GetDeskCapture, setting the rectangle also needs the window to be active;
  // an inactive window drops the request without a report.
  if (window == nullptr || !window->active) return;
  WithSourceOf<CDeskSource>(window, false, [&](CDeskSource* desk) {
    desk->SetCapRect(top, left, right, bottom);
    return true;
  });
}

bool DisplaySourceOperation::GetDeskCapture(videotype type, RECT& rect, bool& capturing) {
  if (!IsDeskType(type)) return false;
  return WithSourceOf<CDeskSource>(GetDisplaySourceFromType(type), false, [&](CDeskSource* desk) {
    rect = desk->CapRect();
    capturing = desk->IsCapturing();
    return true;
  });
}

void DisplaySourceOperation::ToCapture(videotype type, bool on) {
  if (!IsDeskType(type)) return;
  WithSourceOf<CDeskSource>(GetDisplaySourceFromType(type), false, [&](CDeskSource* desk) {
    desk->ToCapture(on);
    return true;
  });
}

bool DisplaySourceOperation::AddPic(wchar_t* path) {
  return WithSourceOf<PicSource>(GetDisplaySourceFromType(kVideoPicture), true,
                                 [&](PicSource* pics) { return pics->AddPic(path); });
}

bool DisplaySourceOperation::DeletePic(wchar_t* path) {
  return WithSourceOf<PicSource>(GetDisplaySourceFromType(kVideoPicture), true,
                                 [&](PicSource* pics) { return pics->DeletePic(path); });
}

void DisplaySourceOperation::DeleteAllPic() {
  WithSourceOf<PicSource>(GetDisplaySourceFromType(kVideoPicture), false, [](PicSource* pics) {
    pics->DeleteAllPic();
    return true;
  });
}

bool DisplaySourceOperation::SetPlayPicNum(int i) {
  return WithSourceOf<PicSource>(GetDisplaySourceFromType(kVideoPicture), false,
                                 [&](PicSource* pics) {
                                   // The index is checked against the count read under the same
                                   // window lock that AddPic and DeletePic take; with three
                                   // pictures, 0 to 2 pass and 3 or -1 return false without
                                   // touching the source.
                                   if (i < 0 || i >= pics->PicCount()) return false;
                                   pics->SetNextIndex(i);
                                   return true;
                                 });
}

bool DisplaySourceOperation::StartCap(const wchar_t* devicePath, const wchar_t* subtypeName,
                                      int deviceIndex, int width, int height) {
  return WithSourceOf<CCamSourse>(
      GetDisplaySourceFromType(kVideoCamera), false, [&](CCamSourse* cam) {
        return cam->StartCap(devicePath, subtypeName, deviceIndex, width, height);
      });
}

bool DisplaySourceOperation::SetDevDataTypeAndResolution(const wchar_t* subtypeName, int width,
                                                         int height) {
  return WithSourceOf<CCamSourse>(
      GetDisplaySourceFromType(kVideoCamera), false, [&](CCamSourse* cam) {
        return cam->SetDevDataTypeAndResolution(subtypeName, width, height);
      });
}

bool DisplaySourceOperation::SetDevFrameRate(int fps) {
  return WithSourceOf<CCamSourse>(GetDisplaySourceFromType(kVideoCamera), false,
                                  [&](CCamSourse* cam) { return cam->SetDevFrameRate(fps); });
}

bool DisplaySourceOperation::SetDevName(const wchar_t* devicePath) {
  const bool ok =
      WithSourceOf<CCamSourse>(GetDisplaySourceFromType(kVideoCamera), false,
                               [&](CCamSourse* cam) { return cam->SetDevName(devicePath); });
  // The stored name changes only when the camera took the new path, so GetDevName keeps the last
  // accepted device.
  if (ok) m_devName = devicePath;
  return ok;
}

void DisplaySourceOperation::StopCam() {
  WithSourceOf<CCamSourse>(GetDisplaySourceFromType(kVideoCamera), false, [](CCamSourse* cam) {
    cam->StopCam();
    return true;
  });
}

void DisplaySourceOperation::SetCamParam(HWND owner) {
  // The device is taken under the window lock, the modal frame shown without it: the writer
  // keeps reading frames while the user moves the controls.
  CComPtr<IBaseFilter> device;
  WithSourceOf<CCamSourse>(GetDisplaySourceFromType(kVideoCamera), false, [&](CCamSourse* cam) {
    // PropertyPageDevice fails unless the capture graph runs, leaving device null, and then no
    // frame is shown.
    return SUCCEEDED(cam->PropertyPageDevice(&device));
  });
  // device holds its own reference, so the filter outlives a source replaced while the modal frame
  // is open.
  if (device != nullptr) CFilterGraphManager::ShowPropertyPages(device, owner);
}

void DisplaySourceOperation::ArrangeDevParams(std::vector<DevInfo::Param>& params) {
  // An empty list counts as all MJPG, so nothing is erased from it.
  const bool onlyMjpg = std::all_of(params.begin(), params.end(), [](const DevInfo::Param& p) {
    return p.subtypeName == L"MJPG";
  });
  if (!onlyMjpg)
    std::erase_if(params, [](const DevInfo::Param& p) { return p.subtypeName == L"MJPG"; });
  auto rank = [](const std::wstring& name) {
    return name == L"RGB24" ? 0 : name == L"YUY2" ? 1 : 2;
  };
  // Worked order: from MJPG 1280x720, NV12 640x480, YUY2 1280x720, YUY2 640x480 and RGB24 320x240
  // the MJPG entry goes, leaving RGB24 320x240, YUY2 640x480, YUY2 1280x720, NV12 640x480; names
  // other than RGB24 and YUY2 share rank 2 and fall back to wide-string order.
  std::stable_sort(
      params.begin(), params.end(), [&](const DevInfo::Param& a, const DevInfo::Param& b) {
        if (a.subtypeName != b.subtypeName) {
          const int ra = rank(a.subtypeName), rb = rank(b.subtypeName);
          return ra != rb ? ra < rb : a.subtypeName < b.subtypeName;
        }
        const bool a640 = a.width == 640 && a.height == 480;
        const bool b640 = b.width == 640 && b.height == 480;
        // Within one subtype 640 x 480 goes ahead of every other size, smaller ones included.
        if (a640 != b640) return a640;
        // Otherwise the smaller area comes first; equal areas, such as 640x360 and 360x640, keep
        // their incoming order because the sort is stable.
        return static_cast<long>(a.width) * a.height < static_cast<long>(b.width) * b.height;
      });
}

void DisplaySourceOperation::GetDevParam(const std::wstring& devicePath,
                                         std::vector<DevInfo::Param>& out) {
  CComPtr<IBaseFilter> device;
  CComPtr<IAMStreamConfig> config;
  // A device that cannot be found or gives no stream configuration leaves `out` as it was.
  if (FAILED(FindVideoDeviceByPath(devicePath, &device)) ||
      FAILED(GetStreamConfig(device, &config)))
    return;
  std::vector<DevInfo::Param> found;
  if (FAILED(ForEachCapability(config, [&](AM_MEDIA_TYPE* mt) {
        const BITMAPINFOHEADER* bmi = BitmapHeaderOf(mt);
        // Formats without a bitmap header or with a zero dimension are left out.
        if (bmi == nullptr || bmi->biWidth == 0 || bmi->biHeight == 0) return false;
        const wchar_t* name = NameOfSubtype(mt->subtype);
        if (name == nullptr) {
          // A subtype with no name is logged by its GUID text and left out of the list.
          Log(LOG_WARNING, "Cam subtype:%s", win32::ToUtf8(com::GuidText(mt->subtype)).c_str());
          return false;
        }
        const DevInfo::Param p{
            name, static_cast<int>(bmi->biWidth),
            static_cast<int>(bmi->biHeight < 0 ? -bmi->biHeight : bmi->biHeight)};
        if (std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
        return false;
      })))
    return;
  // `out` is replaced only after the whole walk succeeded; a failing walk leaves it unchanged even
  // if some formats were found.
  out = std::move(found);
  ArrangeDevParams(out);
}

bool DisplaySourceOperation::StartPlayMedia(wchar_t* path, HWND notifyWindow,
                                            std::wstring audioDevice) {
  return WithSourceOf<CMediaSource>(
      GetDisplaySourceFromType(kVideoMedia), false,
      [&](CMediaSource* media) { return media->StartPlayMedia(path, notifyWindow, audioDevice); });
}

void DisplaySourceOperation::StopPlayMedia() {
  WithSourceOf<CMediaSource>(GetDisplaySourceFromType(kVideoMedia), false, [](CMediaSource* media) {
    media->StopPlayMedia();
    return true;
  });
}

bool DisplaySourceOperation::PauseMedia() {
  return WithSourceOf<CMediaSource>(
      GetDisplaySourceFromType(kVideoMedia), false,
      [](CMediaSource* media) { return media->Graph().Pause() != E_FAIL; });
}

bool DisplaySourceOperation::GetVolume(long* v) {
  return WithSourceOf<CMediaSource>(
      GetDisplaySourceFromType(kVideoMedia), false,
      [&](CMediaSource* media) { return SUCCEEDED(media->Graph().GetVolume(v)); });
}

bool DisplaySourceOperation::SetVolume(long v) {
  return WithSourceOf<CMediaSource>(
      GetDisplaySourceFromType(kVideoMedia), false,
      [&](CMediaSource* media) { return SUCCEEDED(media->Graph().SetVolume(v)); });
}

bool DisplaySourceOperation::GetPositions(std::int64_t* pos) {
  return WithSourceOf<CMediaSource>(GetDisplaySourceFromType(kVideoMedia), false,
                                    [&](CMediaSource* media) {
                                      LONGLONG at = 0;
                                      const bool ok = SUCCEEDED(media->Graph().GetPosition(&at));
                                      // pos may be null: the position is still queried and its
                                      // success returned, only nothing is stored.
                                      if (ok && pos != nullptr) *pos = at;
                                      return ok;
                                    });
}

bool DisplaySourceOperation::GetDuration(std::int64_t* d) {
  return WithSourceOf<CMediaSource>(
      GetDisplaySourceFromType(kVideoMedia), false, [&](CMediaSource* media) {
        LONGLONG length = 0;
        const bool ok = SUCCEEDED(media->Graph().GetDuration(&length));
        if (ok && d != nullptr) *d = length;
        return ok;
      });
}

bool DisplaySourceOperation::SetPositions(std::int64_t* seconds) {
  if (seconds == nullptr) return false;
  return WithSourceOf<CMediaSource>(
      GetDisplaySourceFromType(kVideoMedia), false,
      [&](CMediaSource* media) { return SUCCEEDED(media->Graph().SetPosition(*seconds)); });
}

IMediaEventEx* DisplaySourceOperation::GetDSEvent() {
  // The typed null fallback fixes the template's R to the interface pointer type; with no media
  // window the result is null.
  return WithSourceOf<CMediaSource>(GetDisplaySourceFromType(kVideoMedia),
                                    static_cast<IMediaEventEx*>(nullptr),
                                    [](CMediaSource* media) { return media->Graph().Events(); });
}
