#include "SourceFactory.h"

#include <mutex>

namespace {

std::mutex g_makerLock;
cvsource::SourceMaker g_maker;

}  // namespace

BaseSource* CreateSourceOfType(videotype type, CamEffectHolder* effects) {
  {
    std::lock_guard<std::mutex> guard(g_makerLock);
    if (g_maker) return g_maker(type, effects);
  }
  // The picture, desktop, camera, media and idle sources join here as they are built.
  return nullptr;
}

namespace cvsource {

void SetSourceMaker(SourceMaker maker) {
  std::lock_guard<std::mutex> guard(g_makerLock);
  g_maker = std::move(maker);
}

}  // namespace cvsource
