/*
 * Drives a player made by CreatePlayer2 through its public calls and checks what its sink records.
 * Each test hands it a song, as bytes in a MemoryStream or as a DownloadStream that holds its
 * bytes back, under a numeric id. It then calls Play, Pause, Seek, DropBuffered or Stop and waits,
 * bounded by kLong, for a named event. Finally it checks the recorded events for their order, ids,
 * threads and values, against steady-clock time or against counts from a pass-through DSP. The
 * last test calls GetInstantMediaInfo on its own, with no player.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestKit.h"
#include "dsound/SoundDevices.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"

// The fixture builds every player through this with the recording sink and 0 as the last argument,
// and requires S_OK and a non-null player.
extern "C" HRESULT CreatePlayer2(IEnginePlayer** player, IPlaybackEventSink* sink, int reserved);
// Only the stream and the duration are passed, the rest as null; the result tells whether the
// bytes were recognized, and the duration is in kSecond units.
extern "C" bool GetInstantMediaInfo(ISourceStream* stream, int64_t* duration, void*, void*, void*,
                                    void*, void*, void*, void*, void*);

namespace {

using namespace enginetest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// For example, a 3-second tone is expected to report 3 * 10000000 = 30000000 as its length and its
// last position.
constexpr int64_t kSecond = 10000000;  // 100-ns units
// Reached only when an event never comes: a busy machine may be slow, never this slow.
constexpr auto kLong = 30s;

// A tone of `seconds` as file bytes: WAV at `rate` with `channels`, or stereo MP3 at `rate`.
std::string ToneFile(double seconds, bool mp3, int rate = 44100, int channels = 2) {
  // A WAV is built in memory, while an MP3 goes through a temporary file because WriteMp3 writes
  // to disk and returns its path.
  if (!mp3) return testsupport::WavBytes(seconds, rate, channels);
  const auto path =
      testsupport::WriteMp3(testsupport::MakeTempDir("tone"), "tone.mp3", seconds, rate);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in a void function; a failure
  // still fails the test and ReadFile is called anyway.
  EXPECT_FALSE(path.empty());
  return testsupport::ReadFile(path);
}

// Converts a steady-clock span to seconds as a double, so elapsed time can be compared with song
// lengths.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Counts what passes the DSP set and checks what the engine hands it.
class CountingDsp final : public Counted<IExternalDSPSet> {
 public:
  BOOL Prepare() override { return TRUE; }
  BOOL Process(const void* in, int inBytes, void* out, int* outBytes, int rate, int channels,
               int bits, int floatFlag) override {
    ++blocks;
    // One frame is channels * bits / 8 bytes, so at 16-bit stereo a 4096-byte block counts 4 bytes
    // per frame, or 1024 frames.
    frames += inBytes / (channels * bits / 8);
    // Any block that is not 16-bit integer stereo at 44100 Hz is counted; the tests expect none,
    // even for a 22050 Hz MP3.
    if (bits != 16 || floatFlag != 0 || rate != 44100 || channels != 2) ++badFormat;
    // Counts calls whose output room is under twice the input plus 8192 bytes; for example, a
    // 4096-byte input needs at least 16384 bytes of room.
    if (*outBytes < 2 * inBytes + 8192) ++tooSmall;
    // Copies input to output unchanged, so installing the DSP does not alter what is played.
    std::memcpy(out, in, static_cast<size_t>(inBytes));
    *outBytes = inBytes;
    // Records the thread of the last call, so the test can check that processing runs off the test
    // thread.
    thread = std::this_thread::get_id();
    return TRUE;
  }
  // These counters are atomic because the engine thread bumps them while the test thread reads
  // them.
  std::atomic<int> blocks{0};
  std::atomic<int64_t> frames{0};
  std::atomic<int> badFormat{0};
  std::atomic<int> tooSmall{0};
  std::thread::id thread;
};

class EnginePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with a scanner that reports no sound cards; the device test installs its
    // own, and TearDown resets it to null.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    // The sink starts with the fixture's single reference, which TearDown or a test that rebuilds
    // the player gives back.
    sink_ = new RecordingSink;
    ASSERT_EQ(S_OK, CreatePlayer2(&player_, sink_, 0));
    ASSERT_NE(nullptr, player_);
  }
  void TearDown() override {
    // player_ can be null when creation failed in SetUp, but sink_ is always created before that
    // point.
    if (player_) player_->Release();
    sink_->Release();
    dsound::SetDeviceScanner(nullptr);
  }
  // The id given here is the one every event of this song must carry.
  void Open(const std::string& bytes, int id) {
    auto* stream = new MemoryStream(bytes);
    ASSERT_EQ(S_OK, player_->OpenSource(stream, id, 0));
    stream->Release();  // the engine keeps its own reference
  }

  RecordingSink* sink_ = nullptr;
  IEnginePlayer* player_ = nullptr;
};

TEST_F(EnginePlayerTest, ThreeSecondWavPlaysInRealTimeWithEventsInOrderOnEngineThreads) {
  IEngineDspHost* host = nullptr;
  // The DSP host is reached through QueryInterface on the player; its reference is released once
  // the DSP is installed.
  ASSERT_EQ(S_OK, player_->QueryInterface(IID_IEngineDspHost, reinterpret_cast<void**>(&host)));
  auto* dsp = new CountingDsp;
  // The DSP is installed before Open, so every block of the song passes through it.
  host->SetExternalDSPSet(dsp);
  host->Release();

  Open(ToneFile(3.0, false), 7);
  // t0 is taken before Play, so the elapsed time includes startup; ending earlier than 3 s minus
  // 20 ms would mean the song played faster than real time.
  const Clock::time_point t0 = Clock::now();
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  EXPECT_GE(Seconds(Clock::now() - t0), 3.0 - 0.02);

  // Story folds each run of positions into one entry, so this holds however many positions came.
  EXPECT_EQ((std::vector<std::string>{"opened", "info", "playing", "position", "ended"}),
            sink_->Story());
  const std::vector<Event> events = sink_->Events();
  int64_t last = -1;
  for (const Event& e : events) {
    // Every callback must arrive on an engine thread, never on the thread that called Play.
    EXPECT_NE(std::this_thread::get_id(), e.thread) << e.name;
    EXPECT_EQ(7, e.id) << e.name;
    if (e.name == "info") {
      // The info event carries the song's length: 3 s is 30000000.
      EXPECT_EQ(3 * kSecond, e.value);
    }
    if (e.name != "position") continue;
    // Positions never go backwards.
    EXPECT_GE(e.value, last);
    last = e.value;
    // A position is what the device has played by the time it is told, never ahead of it.
    EXPECT_LE(e.value / double(kSecond), Seconds(e.at - t0) + 0.01);
  }
  // The final position is exactly the full length, not short of it.
  EXPECT_EQ(3 * kSecond, last);
  // Three seconds at 44100 Hz is 132300 frames, so none was dropped or doubled on the way to the
  // DSP.
  EXPECT_EQ(3 * 44100, dsp->frames);
  // At 132300 frames, more than 100 calls means each block is under about 1323 frames, so the DSP
  // is called per block.
  EXPECT_GT(dsp->blocks, 100);  // called once per block, not once per song
  EXPECT_EQ(0, dsp->badFormat);
  EXPECT_EQ(0, dsp->tooSmall);
  EXPECT_NE(std::this_thread::get_id(), dsp->thread);
  EXPECT_EQ(2u, dsp->Refs());  // ours and the engine's while installed
  dsp->Release();
}

TEST_F(EnginePlayerTest, Mp3OfAnyFormatPlaysToItsEndAsStereoAt44100) {
  IEngineDspHost* host = nullptr;
  ASSERT_EQ(S_OK, player_->QueryInterface(IID_IEngineDspHost, reinterpret_cast<void**>(&host)));
  auto* dsp = new CountingDsp;
  host->SetExternalDSPSet(dsp);
  host->Release();
  // A 22050 Hz MP3 still reaches the DSP as 44100 Hz stereo, as badFormat and the frame count
  // check.
  Open(ToneFile(1.0, true, 22050), 1);
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  EXPECT_EQ((std::vector<std::string>{"opened", "info", "playing", "position", "ended"}),
            sink_->Story());
  // A tolerance of 0.1 s allows for MP3 encoder padding.
  EXPECT_NEAR(1.0, sink_->LastPosition() / double(kSecond), 0.1);
  EXPECT_EQ(0, dsp->badFormat);
  // About one second, 44100 frames, give or take 4410 frames (0.1 s) for padding.
  EXPECT_NEAR(44100, dsp->frames, 4410);
  dsp->Release();
}

TEST_F(EnginePlayerTest, PauseHoldsTheClockAndResumeGoesOn) {
  Open(ToneFile(1.0, false), 2);
  const Clock::time_point t0 = Clock::now();
  player_->Play();
  // Waiting for the first position ensures the sound has actually started before the pause.
  ASSERT_TRUE(sink_->WaitFor("position", kLong));
  std::this_thread::sleep_for(300ms);
  player_->Pause();
  ASSERT_TRUE(sink_->WaitFor("paused", kLong));
  // held is the position at the moment of the pause; no new position may arrive while paused.
  const int64_t held = sink_->LastPosition();
  std::this_thread::sleep_for(550ms);  // the pause itself, which the song must not count
  EXPECT_EQ(held, sink_->LastPosition());
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  const double took = Seconds(Clock::now() - t0);
  // Wall time must cover the song plus the 0.55 s pause, less 0.05 s of slack: at least 1.5 s.
  EXPECT_GE(took, 1.0 + 0.55 - 0.05);
  // No position between the pause and the resume, however late the events come.
  EXPECT_EQ((std::vector<std::string>{"opened", "info", "playing", "position", "paused", "playing",
                                      "position", "ended"}),
            sink_->Story());
  // After the pause positions come at their usual pace (one every 100 ms at most), not in a
  // burst that catches up.
  size_t after = 0;
  // playing counts resume events; the second one marks the start of the positions after the pause.
  int playing = 0;
  for (const Event& e : sink_->Events()) {
    if (e.name == "playing") ++playing;
    if (playing == 2 && e.name == "position") ++after;
  }
  // The bound is the remaining length in 100 ms steps plus 2: with held = 4000000 (0.4 s),
  // (10000000 - 4000000) / 1000000 + 2 = 8.
  EXPECT_LE(after, static_cast<size_t>((kSecond - held) / (kSecond / 10) + 2));
}

// A pause that comes while the song still opens is told after its start, and holds it.
TEST_F(EnginePlayerTest, APauseBeforeTheSoundStartsIsToldAfterTheStart) {
  Open(ToneFile(0.5, false), 14);
  player_->Play();
  // Pause follows Play at once, so it usually lands while the song is still opening.
  player_->Pause();
  ASSERT_TRUE(sink_->WaitFor("paused", kLong));
  std::this_thread::sleep_for(300ms);  // the pause itself
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  std::vector<std::string> names;
  bool paused = false;
  // paused is set by a paused event and cleared by the next playing event, so a position between
  // them fails the test.
  for (const Event& e : sink_->Events()) {
    if (e.name == "paused") paused = true;
    if (e.name == "playing" && paused) paused = false;
    EXPECT_FALSE(paused && e.name == "position") << "a position while paused";
    // Positions are left out, so the order of state events is checked however many positions came.
    if (e.name != "position") names.push_back(e.name);
  }
  EXPECT_EQ((std::vector<std::string>{"opened", "info", "playing", "paused", "playing", "ended"}),
            names);
}

TEST_F(EnginePlayerTest, SeekJumpsThePositionAndShortensTheSong) {
  Open(ToneFile(3.0, false), 3);
  const Clock::time_point t0 = Clock::now();
  player_->Play();
  std::this_thread::sleep_for(200ms);
  // Seek to 2 s after about 0.2 s of play.
  player_->Seek(2 * kSecond);
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  // 0.2 s played before the seek plus 1 s after it, less 0.05 s of slack.
  EXPECT_GE(Seconds(Clock::now() - t0), 1.2 - 0.05);
  // The position jumps from where the song was to the seek and nothing in between is played.
  bool jumped = false;
  for (const Event& e : sink_->Events()) {
    if (e.name != "position") continue;
    // A position of exactly 2 s marks the jump; every position before it must be under 2 s, and
    // every one after it at least 2 s.
    if (e.value == 2 * kSecond) jumped = true;
    EXPECT_TRUE(jumped ? e.value >= 2 * kSecond : e.value < 2 * kSecond) << e.value;
  }
  EXPECT_TRUE(jumped);
  EXPECT_EQ(3 * kSecond, sink_->LastPosition());
}

TEST_F(EnginePlayerTest, ASeekPastTheEndEndsTheSongAtItsLength) {
  Open(ToneFile(1.0, false), 13);
  player_->Play();
  std::this_thread::sleep_for(100ms);
  // Seeking 60 s into a 1-second song must not report any position beyond the song's length.
  player_->Seek(60 * kSecond);
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  for (const Event& e : sink_->Events())
    if (e.name == "position") {
      EXPECT_LE(e.value, kSecond);
    }
  // The song ends reporting exactly its length, kSecond.
  EXPECT_EQ(kSecond, sink_->LastPosition());
}

TEST_F(EnginePlayerTest, DroppingTheBufferSkipsOnlyWhatTheDeviceHeld) {
  Open(ToneFile(1.0, false), 12);
  const Clock::time_point t0 = Clock::now();
  player_->Play();
  std::this_thread::sleep_for(300ms);
  // Called while about 0.3 s has played, discarding what the device holds.
  player_->DropBuffered();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  const double took = Seconds(Clock::now() - t0);
  // The lower bound is 1.0 - 0.25 = 0.75 s.
  EXPECT_GE(took, 1.0 - 0.25);  // the device buffer (200 ms) and one block at most
  int64_t last = -1;
  for (const Event& e : sink_->Events()) {
    if (e.name != "position") continue;
    EXPECT_GE(e.value, last);
    last = e.value;
  }
  EXPECT_EQ(kSecond, last);
}

TEST_F(EnginePlayerTest, StopAndANewSongEndTheOldOneWithoutItsEnd) {
  Open(ToneFile(3.0, false), 4);
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("playing", kLong));
  // Opening a new song while song 4 plays must stop song 4.
  Open(ToneFile(0.3, false), 5);  // replaces song 4
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  player_->Stop();  // an ended song reports nothing more
  std::vector<std::string> seen;
  for (const Event& e : sink_->Events())
    if (e.name != "position" && e.name != "info") seen.push_back(e.name + std::to_string(e.id));
  // Song 4 is reported stopped and never ended; song 5 runs through to its end.
  EXPECT_EQ((std::vector<std::string>{"opened4", "playing4", "stopped4", "opened5", "playing5",
                                      "ended5"}),
            seen);
}

TEST_F(EnginePlayerTest, BytesThatAreNoSoundAreReportedUnrecognized) {
  // 20000 'x' bytes are not a sound the player recognizes.
  Open(std::string(20000, 'x'), 6);
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("unrecognized", kLong));
  player_->Stop();
  // An unrecognized song reports nothing else, not even opened.
  EXPECT_EQ((std::vector<std::string>{"unrecognized"}), sink_->Story());
}

TEST_F(EnginePlayerTest, ADownloadingSongBuffersThenPlays) {
  // The stream holds its bytes back until Open, so the player must first report buffering.
  auto* stream = new DownloadStream(ToneFile(0.3, false));
  // Download streams go through OpenStream, not OpenSource.
  ASSERT_EQ(S_OK, player_->OpenStream(stream, 8, 0));
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("buffering", kLong));
  // Releasing the bytes lets the player finish buffering and play; runs of buffering reports fold
  // into one Story entry.
  stream->Open();
  stream->Release();
  ASSERT_TRUE(sink_->WaitFor("ended", kLong));
  EXPECT_EQ((std::vector<std::string>{"buffering", "buffered", "opened", "info", "playing",
                                      "position", "ended"}),
            sink_->Story());
}

TEST_F(EnginePlayerTest, StopWhileASongIsStillBufferingReturnsAtOnce) {
  auto* stream = new DownloadStream(ToneFile(0.3, false));  // never delivers
  ASSERT_EQ(S_OK, player_->OpenStream(stream, 10, 0));
  player_->Play();
  ASSERT_TRUE(sink_->WaitFor("buffering", kLong));
  const Clock::time_point t0 = Clock::now();
  player_->Stop();
  // Stop must return within 10 s even though the stream never delivers any bytes.
  EXPECT_LT(Seconds(Clock::now() - t0), 10.0);  // the stream never delivers: no waiting on it
  EXPECT_EQ(1u, stream->Refs());                // the engine let go of the stream
  stream->Release();
}

TEST_F(EnginePlayerTest, ACutSongPlaysWhatItHoldsAndEnds) {
  // The same check runs for a WAV and an MP3.
  for (bool mp3 : {false, true}) {
    std::string bytes = ToneFile(1.0, mp3);
    // Cutting the file to half its bytes leaves about half a second of sound.
    bytes.resize(bytes.size() / 2);
    // A fresh sink and player for each pass keep the first pass's events out of the second;
    // TearDown releases the last pair.
    sink_->Release();
    player_->Release();
    sink_ = new RecordingSink;
    ASSERT_EQ(S_OK, CreatePlayer2(&player_, sink_, 0));
    Open(bytes, 11);
    player_->Play();
    ASSERT_TRUE(sink_->WaitFor("ended", kLong)) << mp3;
    // The song ends near 0.5 s, with 0.1 s of tolerance.
    EXPECT_NEAR(0.5, sink_->LastPosition() / double(kSecond), 0.1) << mp3;
  }
}

TEST_F(EnginePlayerTest, OutputDevicesComeFromTheDeviceListAndOnlyListedOnesAreChosen) {
  dsound::SoundDevice card;
  card.name = L"Card A";
  card.backend = dsound::DeviceBackend::kPortAudio;
  card.outputChannels = 2;
  // The scanner now reports one card, which the device list must include.
  dsound::SetDeviceScanner([card] { return std::vector<dsound::SoundDevice>{card}; });
  IEngineDeviceControl* control = nullptr;
  ASSERT_EQ(S_OK,
            player_->QueryInterface(IID_IEngineDeviceControl, reinterpret_cast<void**>(&control)));
  struct Names final : Counted<IPassDevices> {
    void AddDevice(const wchar_t* name) override { list.push_back(name); }
    std::vector<std::wstring> list;
  };
  auto* names = new Names;
  EXPECT_EQ(S_OK, control->EnumOutputDevices(names));
  // The enumerated names must equal RendererNames(), in which the card is the third entry.
  EXPECT_EQ(dsound::RendererNames(), names->list);
  EXPECT_EQ(L"Card A", names->list[2]);
  names->Release();
  EXPECT_EQ(S_OK, control->SelectOutputDevice(L"Card A"));
  // A name that is not listed is refused with E_INVALIDARG.
  EXPECT_EQ(E_INVALIDARG, control->SelectOutputDevice(L"Card B"));
  control->Release();
  // The card cannot be opened here: the song plays on the silent device instead.
  Open(ToneFile(0.2, false), 9);
  player_->Play();
  EXPECT_TRUE(sink_->WaitFor("ended", kLong));
}

TEST(GetInstantMediaInfoTest, GivesTheDurationOfSoundAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    bool ok;
    double seconds;
    double tolerance;  // an MP3's length counts its encoder's padding
  };
  // A 2.5 s WAV must be exact to 1 ms, and a 1.5 s MP3 within 0.1 s; 5000 zero bytes and no bytes
  // at all must both be refused.
  const Case cases[] = {{ToneFile(2.5, false), true, 2.5, 0.001},
                        {ToneFile(1.5, true, 22050), true, 1.5, 0.1},
                        {std::string(5000, '\0'), false, 0, 0},
                        {"", false, 0, 0}};
  for (const Case& c : cases) {
    auto* stream = new MemoryStream(c.bytes);
    // duration starts at -1 and is checked only for cases that should succeed.
    int64_t duration = -1;
    EXPECT_EQ(c.ok, GetInstantMediaInfo(stream, &duration, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr));
    if (c.ok) {
      EXPECT_NEAR(c.seconds, duration / double(kSecond), c.tolerance);
    }
    EXPECT_EQ(1u, stream->Refs());  // no reference kept
    stream->Release();
  }
}

}  // namespace
