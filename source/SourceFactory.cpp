#include "SourceFactory.h"

#include <mutex>

#include "DefaultSource.h"
#include "DeskSource.h"
#include "PicSource.h"

namespace {

std::mutex g_makerLock;
cvsource::SourceMaker g_maker;

}  // namespace

BaseSource* CreateSourceOfType(videotype type, CamEffectHolder* effects) {
  {
    std::lock_guard<std::mutex> guard(g_makerLock);
    if (g_maker) return g_maker(type, effects);
  }
  switch (type) {
    case kVideoDesk:
    case kVideoDeskKeepAspect:
      return new CDeskSource(type);
    case kVideoDefault:
      return new DefaultSource;
    case kVideoCamera:
    case kVideoMedia:
      return nullptr;  // joined by the camera and media sources
    default:
      return new PicSource;
  }
}

namespace cvsource {

void SetSourceMaker(SourceMaker maker) {
  std::lock_guard<std::mutex> guard(g_makerLock);
  g_maker = std::move(maker);
}

}  // namespace cvsource
