/*
 * Collects what the audio callbacks report into one Record under a single mutex. Snapshot returns
 * a consistent copy of everything reported since the last Reset, and GetInstance supplies the one
 * shared gatherer.
 */
#include "utility/AudioGather.h"

CAudioGather* CAudioGather::GetInstance() {
  static CAudioGather gather;
  return &gather;
}

void CAudioGather::OnMusicState(int kind, int state) {
  std::lock_guard<std::mutex> hold(lock_);
  record_.states.emplace_back(kind, state);
}

void CAudioGather::OnMusicFormat(const WAVEFORMATEX* format, int tag) {
  // A null format returns before the lock is taken and leaves the record unchanged.
  if (format == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  record_.format = *format;
  record_.hasFormat = true;
  ++record_.formats;
  record_.lastTag = tag;
}

void CAudioGather::OnMusicData(const void* pcm, int bytes, int tag) {
  // Null or empty blocks are ignored, so dataBlocks counts only blocks that carried bytes.
  if (pcm == nullptr || bytes <= 0) return;
  const auto* data = static_cast<const unsigned char*>(pcm);
  std::lock_guard<std::mutex> hold(lock_);
  record_.dataBytes += bytes;
  ++record_.dataBlocks;
  record_.lastTag = tag;
  // Only the latest block's bytes are kept; earlier blocks survive only in the dataBytes and
  // dataBlocks totals.
  record_.lastBlock.assign(data, data + bytes);
}

void CAudioGather::OnMusicProgressUpdate(int ms) {
  std::lock_guard<std::mutex> hold(lock_);
  record_.progressMs = ms;
}

void CAudioGather::SetSongAccompanyTime(const std::vector<AccompanyTime>& times, int offset) {
  std::lock_guard<std::mutex> hold(lock_);
  record_.accompany = times;
  record_.accompanyOffset = offset;
}

void CAudioGather::StopSynthCapture() {
  std::lock_guard<std::mutex> hold(lock_);
  record_.captureStopped = true;
}

CAudioGather::Record CAudioGather::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Copied under the lock, so the caller's Record does not change with later callbacks.
  return record_;
}

void CAudioGather::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  record_ = Record{};
}
