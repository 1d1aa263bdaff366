#pragma once
// What the framebuffer and buffer caches share: objects are made on a miss, handed out, come
// back on their last release and are handed out again for the same key; they are deleted only
// with the cache. Each GL context has caches of its own, since contexts share no objects.
#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <utility>
#include <vector>

#include "Log.h"
#include "RefObject.h"

namespace e {

template <class T>
class GPUImageObjectCache;

// An object a cache made: it knows its cache and its key.
template <class T>
class GPUImageCachedObject : public GPUImageRefObject {
 public:
  std::uint32_t Key() const { return key_; }

 protected:
  GPUImageCachedObject(GPUImageObjectCache<T>* cache, std::uint32_t key)
      : cache_(cache), key_(key) {}
  // False once the cache (and with it the GL context) is gone: the names are dead then.
  bool OwnsGLNames() const { return cache_ != nullptr; }
  void OnLastRelease() override {
    if (cache_ != nullptr)
      cache_->GiveBack(static_cast<T*>(this));
    else
      delete this;
  }

 private:
  friend class GPUImageObjectCache<T>;
  GPUImageObjectCache<T>* cache_;
  std::uint32_t key_;
};

template <class T>
class GPUImageObjectCache : public GPUImageRefObject {
 public:
  void GiveBack(T* object) {
    if (object != nullptr) idle_.push_back(object);
  }
  int Outstanding() const { return outstanding_; }
  std::size_t IdleCount() const { return idle_.size(); }

 protected:
  explicit GPUImageObjectCache(const char* leakFormat) : leakFormat_(leakFormat) {}
  ~GPUImageObjectCache() override {
    for (T* object : idle_) {
      made_.erase(object);
      --outstanding_;
      delete object;
    }
    idle_.clear();
    if (outstanding_ > 0) LogPrint(kLogError, leakFormat_, outstanding_);
    // Objects still held elsewhere are freed by their last holder, without GL calls.
    for (T* object : made_) object->cache_ = nullptr;
  }
  T* TakeIdle(std::uint32_t key) {
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if ((*it)->Key() == key) {
        T* hit = *it;
        idle_.erase(it);
        return hit;
      }
    }
    return nullptr;
  }
  T* Adopt(T* made) {
    made_.insert(made);
    ++outstanding_;
    return made;
  }

 private:
  const char* leakFormat_;
  std::list<T*> idle_;
  std::set<T*> made_;
  int outstanding_ = 0;
};

std::uint32_t ElfHash(const char* text);

// The keys of the last few parameter sets fetched: a fetch per filter and frame then formats no
// key text and hashes nothing.
template <class Params>
class GPUImageKeyMemo {
 public:
  template <class MakeKey>
  std::uint32_t KeyFor(const Params& params, MakeKey&& make) {
    for (const auto& [known, key] : known_)
      if (known == params) return key;
    if (known_.size() == kRemembered) known_.erase(known_.begin());
    known_.emplace_back(params, make());
    return known_.back().second;
  }

 private:
  static constexpr std::size_t kRemembered = 16;
  std::vector<std::pair<Params, std::uint32_t>> known_;
};

}  // namespace e
