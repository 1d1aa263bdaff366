// The engine library's two exports.
#include <new>

#include "EnginePlayer.h"
#include "MediaReader.h"
#include "StreamSources.h"

extern "C" {

HRESULT CreatePlayer2(IEnginePlayer** player, IPlaybackEventSink* sink, int) {
  if (!player) return E_POINTER;
  *player = nullptr;
  // *player is cleared before the sink check, so every failure leaves the caller with null; the
  // new object starts with one reference, which the caller owns.
  if (!sink) return E_POINTER;
  *player = new (std::nothrow) vlplayer::EnginePlayer(sink);
  return *player ? S_OK : E_OUTOFMEMORY;
}

bool GetInstantMediaInfo(ISourceStream* stream, int64_t* duration, void*, void*, void*, void*,
                         void*, void*, void*, void*) {
  if (!stream || !duration) return false;
  const auto source = vlplayer::SourceOver(stream);
  vlplayer::MediaReader reader;
  // A song whose length is unknown (Duration 0) counts as unplayable here, and *duration is left
  // untouched on every false return.
  if (!reader.Open(source.get(), nullptr) || reader.Duration() <= 0) return false;
  *duration = reader.Duration();
  return true;
}

}  // extern "C"

// The exports keep the types the program calls them through.
static_assert(std::is_same_v<decltype(&CreatePlayer2), CreatePlayer2Fn>);
static_assert(std::is_same_v<decltype(&GetInstantMediaInfo), GetInstantMediaInfoFn>);
