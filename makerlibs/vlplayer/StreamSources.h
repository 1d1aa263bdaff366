#pragma once
// Byte sources over the program's two stream interfaces.
#include <atomic>
#include <functional>
#include <memory>

#include "MediaReader.h"
#include "vlplayer/VLPlayer.h"

namespace vlplayer {

// A local song; the source holds a reference to the stream.
std::unique_ptr<ByteSource> SourceOver(ISourceStream* stream);

// What a song that is still downloading reports while the engine waits for its bytes.
struct BufferingReport {
  std::function<void(int64_t percent)> progress;
  std::function<void()> done;
};

// A downloading song: reads that return nothing yet are waited out (reporting buffering) until
// the bytes come, the stream ends or fails, or `stop` is raised. Holds a reference.
std::unique_ptr<ByteSource> SourceOver(ILegacyP2PStream* stream, const std::atomic<bool>* stop,
                                       BufferingReport report);

}  // namespace vlplayer
