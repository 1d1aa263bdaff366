#include "DisplaySourceOperation.h"

#include "DeskSource.h"
#include "DisplaySource.h"
#include "PicSource.h"

namespace {

// Runs f on the window's source under its lock when it still is a T; `otherwise` when no
// window or another kind of source is there.
template <class T, class R, class F>
R WithSourceOf(DisplaySource* window, R otherwise, F&& f) {
  if (window == nullptr) return otherwise;
  return window->WithSource([&](BaseSource* source) {
    T* typed = dynamic_cast<T*>(source);
    return typed != nullptr ? f(typed) : otherwise;
  });
}

bool IsDeskType(videotype type) { return type == kVideoDesk || type == kVideoDeskKeepAspect; }

}  // namespace

DisplaySource* DisplaySourceOperation::GetDisplaySourceFromType(videotype type) {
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
  if (window == nullptr || !window->active) return;
  WithSourceOf<CDeskSource>(window, false, [&](CDeskSource* desk) {
    desk->SetCapRect(top, left, right, bottom);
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
                                   if (i < 0 || i >= pics->PicCount()) return false;
                                   pics->SetNextIndex(i);
                                   return true;
                                 });
}
