/*
 * Makes the video source for a type. An installed maker replaces the built-in choice entirely, and
 * the lock keeps installing one from racing with its use.
 */
#include "SourceFactory.h"

#include <mutex>

#include "CamSourse.h"
#include "DefaultSource.h"
#include "DeskSource.h"
#include "MediaSource.h"
#include "PicSource.h"
#include "tools/Tools.h"

namespace {

std::mutex g_makerLock;
cvsource::SourceMaker g_maker;

}  // namespace

BaseSource* CreateSourceOfType(videotype type, CamEffectHolder* effects) {
  {
    std::lock_guard<std::mutex> guard(g_makerLock);
    // The maker runs with g_makerLock held, so it must not call SetSourceMaker.
    if (g_maker) return g_maker(type, effects);
  }
  switch (type) {
    case kVideoDesk:
    case kVideoDeskKeepAspect:
      return new CDeskSource(type);
    case kVideoDefault:
      return new DefaultSource;
    case kVideoCamera:
      // A camera source is still built without effects; only an error is logged.
      if (effects == nullptr) Log(LOG_ERROR, "m_pCamEffect is NULL");
      return new CCamSourse(effects);
    case kVideoMedia:
      return new CMediaSource;
    // Every type not listed gets a picture source.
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
