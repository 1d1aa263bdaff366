/*
 * Tests the block that a download thread fills and a player reads from. The fixture drives the
 * buffer with a clock the test moves through `now` and with a song of known bytes. Feed copies
 * song bytes to WritePointer at offset GetFill and calls Advance, as one received chunk. Each
 * download pass is Restart(start, stream), then Allocate with the length and start the answer
 * gives, then chunks. A read is SetPosition followed by Read, which returns a count (0 to wait, -1
 * to fail) and may ask for a restart at a position.
 */
#include "HttpStreamBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a fixed byte pattern of the given length, so any slice can be checked against the song at
// the same offset.
std::string Song(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

// Copies the bytes into a heap block whose ownership passes to LoadPartial or Adopt.
std::unique_ptr<BYTE[]> Block(const std::string& bytes) {
  std::unique_ptr<BYTE[]> block(new BYTE[bytes.size()]);
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return block;
}

// The buffer with a clock the test moves, filled the way the download thread fills it.
class StreamBuffer : public testing::Test {
 protected:
  // Song length; it fits well inside the buffer's 1 << 20 byte limit.
  static constexpr int64_t kSize = 200000;

  // Writes `count` of the song's bytes at the write pointer, as one received chunk.
  bool Feed(int64_t count) {
    BYTE* target = buffer.WritePointer();
    const int64_t at = buffer.GetFill();
    EXPECT_NE(target, nullptr);
    EXPECT_LE(at + count, buffer.GetTotal());
    // Writes nothing when there is no write pointer or the chunk would pass the total; otherwise
    // returns Advance's result.
    if (target == nullptr || at + count > buffer.GetTotal()) return false;
    std::memcpy(target, song.data() + at, static_cast<size_t>(count));
    return buffer.Advance(count);
  }
  struct ReadResult {
    int count;
    bool restart;
    int64_t restartPos;
    std::string bytes;
  };
  // The bytes are trimmed to the count, so they are empty for 0 and -1. restartPos keeps -1 unless
  // Read sets it.
  ReadResult ReadAt(int64_t pos, int size) {
    buffer.SetPosition(pos);
    ReadResult r{0, false, -1, std::string(static_cast<size_t>(size), '\0')};
    r.count = buffer.Read(r.bytes.data(), size, r.restart, r.restartPos);
    r.bytes.resize(r.count > 0 ? static_cast<size_t>(r.count) : 0);
    return r;
  }

  DWORD now = 1000;
  const std::string song = Song(kSize);
  // Holds at most 1 << 20 bytes; its clock reads `now`, so a test moves time by adding to it.
  CHttpStreamBuffer buffer{1 << 20, [this] { return now; }};
  int owner = 0;  // stands for the stream
  CHttpStream* const stream = reinterpret_cast<CHttpStream*>(&owner);
};

// Before any length arrives, Seek to the end (origin 2) gives 0 and a read waits with 0 rather
// than failing with -1.
TEST_F(StreamBuffer, BeforeTheLengthIsKnownTheStreamIsEmptyButNotAtItsEnd) {
  buffer.Restart(0, stream);
  EXPECT_EQ(buffer.GetSize(), 0);
  EXPECT_FALSE(buffer.IsEnd());
  EXPECT_EQ(buffer.Seek(0, 2), 0);
  EXPECT_EQ(ReadAt(0, 100).count, 0);
  // A pass that never told the length is asked for again by the stall rule.
  now += 5001;
  const ReadResult r = ReadAt(0, 100);
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.restart);
  EXPECT_EQ(r.restartPos, 0);
}

TEST_F(StreamBuffer, DeliversTheDownloadedBytesAndReachesTheEnd) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(1000);
  auto r = ReadAt(0, 4096);
  EXPECT_EQ(r.count, 1000);
  EXPECT_EQ(r.bytes, song.substr(0, 1000));
  // 1000 bytes are downloaded, so position 500 has 1000 - 500 = 500 available.
  EXPECT_EQ(buffer.GetAvailableAt(500), 500);
  EXPECT_EQ(buffer.GetDownloadedFromStart(), 1000);
  Feed(kSize - 1000);
  EXPECT_EQ(ReadAt(kSize - 10, 4096).bytes, song.substr(kSize - 10));
  EXPECT_TRUE(buffer.IsEnd());
  EXPECT_FALSE(buffer.NeedsMore());
  const BYTE* data = nullptr;
  int64_t size = 0;
  ASSERT_TRUE(buffer.GetCompleteFile(data, size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), song);
}

// Stall rule: 4000 ms without progress still waits, while 5001 ms asks for a restart at the
// reader's position.
TEST_F(StreamBuffer, AReaderAtFillWaitsWhileTheDownloadProgressesAndRestartsAfterAStall) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(5000);
  now += 4000;
  auto r = ReadAt(5000, 100);
  EXPECT_EQ(r.count, 0);
  EXPECT_FALSE(r.restart);
  now += 1001;
  r = ReadAt(5000, 100);
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.restart);
  EXPECT_EQ(r.restartPos, 5000);
}

// Position 150000 lies outside the downloaded window [0, 5000). Once PrepareRestart moves the
// window, fill jumps to 150000 and a chunk from the old request is refused. While that restart is
// pending, a read in the old range asks for none and a second PrepareRestart fails.
TEST_F(StreamBuffer, AReadOutsideTheWindowAsksForOneRestartAtATime) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(5000);
  auto r = ReadAt(150000, 100);
  EXPECT_TRUE(r.restart);
  EXPECT_EQ(r.restartPos, 150000);
  ASSERT_TRUE(buffer.PrepareRestart(150000));
  EXPECT_EQ(buffer.GetAvailableAt(100), 0);  // the window moved to the new position
  // Chunks of the old request no longer count, and no second restart is prepared.
  EXPECT_FALSE(buffer.Advance(100));
  EXPECT_EQ(buffer.GetFill(), 150000);
  r = ReadAt(10, 100);
  EXPECT_FALSE(r.restart);
  EXPECT_FALSE(buffer.PrepareRestart(10));
  // The new pass continues the same block from there.
  buffer.Restart(150000, stream);
  // Start 150000 plus length 50000 makes up the block's 200000 bytes, so the new chunks land at
  // their file offsets.
  ASSERT_TRUE(buffer.Allocate(kSize - 150000, false, 150000));
  Feed(2000);
  EXPECT_EQ(ReadAt(150000, 4096).bytes, song.substr(150000, 2000));
  EXPECT_EQ(buffer.GetDownloadedFromStart(), 0);
}

TEST_F(StreamBuffer, AvailableBytesCountOnlyInsideTheWindow) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(1000);
  struct Case {
    int64_t position;
    int64_t available;
  };
  // The window is [0, 1000): 999 has 1 byte left, and both 1000 and -1 have none.
  for (const Case& c : {Case{-1, 0}, Case{0, 1000}, Case{999, 1}, Case{1000, 0}, Case{5000, 0}})
    EXPECT_EQ(buffer.GetAvailableAt(c.position), c.available) << c.position;
}

// The first chunk is 16384 and each later one grows by 32768 (16384 + 15 × 32768 = 507904) until
// it stays at 540672 from the seventeenth on. Restart returns it to 16384.
TEST_F(StreamBuffer, NetworkReadsGrowWithinAPassAndStartSmallAfterARestart) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(1 << 20, false, 0));
  std::vector<DWORD> sizes;
  for (int i = 0; i < 18; ++i) sizes.push_back(buffer.NextChunkSize());
  EXPECT_EQ(sizes[0], 16384u);
  EXPECT_EQ(sizes[1], 49152u);
  EXPECT_EQ(sizes[15], 507904u);
  EXPECT_EQ(sizes[16], 540672u);
  EXPECT_EQ(sizes[17], 540672u);
  buffer.Restart(10, stream);
  EXPECT_EQ(buffer.NextChunkSize(), 16384u);
}

// Bytes from 120000 on are the real song and those before are 'x'. The first 100000 bytes leave
// 150000 unavailable. The 20000 that reach 120000 join the cached tail, and fill jumps to 200000.
TEST_F(StreamBuffer, ACachedTailJoinsTheWindowWhenTheDownloadReachesIt) {
  buffer.Restart(0, stream);
  std::string partial = song;
  std::fill(partial.begin(), partial.begin() + 120000, 'x');
  ASSERT_TRUE(buffer.LoadPartial(Block(partial), kSize, 120000));
  ASSERT_TRUE(buffer.Allocate(kSize, true, 0));
  EXPECT_FALSE(Feed(100000));
  EXPECT_EQ(buffer.GetAvailableAt(150000), 0);
  EXPECT_TRUE(Feed(20000));
  EXPECT_EQ(buffer.GetFill(), kSize);
  const BYTE* data = nullptr;
  int64_t size = 0;
  ASSERT_TRUE(buffer.GetCompleteFile(data, size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), song);
}

// The first 1000 bytes plus the tail from 150000 are not a complete file. The partial file is
// still full size, with validStart marking where its valid bytes begin.
TEST_F(StreamBuffer, AnEndDownloadedWithoutItsBeginningIsAPartialFile) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(1000);
  ASSERT_TRUE(buffer.PrepareRestart(150000));
  buffer.Restart(150000, stream);
  ASSERT_TRUE(buffer.Allocate(kSize - 150000, false, 150000));
  Feed(kSize - 150000);
  const BYTE* data = nullptr;
  int64_t size = 0, validStart = 0;
  EXPECT_FALSE(buffer.GetCompleteFile(data, size));
  ASSERT_TRUE(buffer.GetPartialFile(data, size, validStart));
  EXPECT_EQ(size, kSize);
  EXPECT_EQ(validStart, 150000);
}

TEST_F(StreamBuffer, ReadsFailWhenTheLengthCannotBeHeld) {
  struct Case {
    const char* what;
    int64_t length;
  };
  // One byte over the limit and zero length both fail Allocate. Reads then fail with -1 instead of
  // waiting, and nothing can be written.
  for (const Case& c : {Case{"over the maximum", (1 << 20) + 1}, Case{"nothing", 0}}) {
    buffer.Restart(0, stream);
    EXPECT_FALSE(buffer.Allocate(c.length, false, 0)) << c.what;
    EXPECT_EQ(ReadAt(0, 100).count, -1) << c.what;
    EXPECT_EQ(buffer.WritePointer(), nullptr) << c.what;
  }
  // The next song starts clean.
  buffer.Restart(0, stream);
  // Restart clears the failure: a read waits with 0 again.
  EXPECT_EQ(ReadAt(0, 100).count, 0);
}

TEST_F(StreamBuffer, AnAnswerThatDoesNotContinueTheBlockFailsTheBuffer) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(1000);
  buffer.Restart(1000, stream);
  // 1000 + 200000 overshoots the block's 200000 bytes.
  EXPECT_FALSE(buffer.Allocate(kSize, false, 1000));  // the whole file again
  EXPECT_EQ(ReadAt(1000, 100).count, -1);
  EXPECT_TRUE(ReadAt(0, 100).bytes == song.substr(0, 100));  // what came still plays
}

// A download given up keeps the song up to where it got; only reads past that fail, and none
// asks for another pass.
TEST_F(StreamBuffer, AGivenUpDownloadPlaysToTheEndOfWhatCame) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(60000);
  buffer.MarkFailed();
  now += 60000;  // long after any stall
  struct Case {
    int64_t at;
    int size;
    int count;
  };
  for (const Case& c : {Case{0, 4096, 4096}, Case{53248, 4096, 4096}, Case{59990, 100, 10},
                        Case{60000, 100, -1}, Case{150000, 100, -1}}) {
    const ReadResult r = ReadAt(c.at, c.size);
    EXPECT_EQ(r.count, c.count) << c.at;
    EXPECT_FALSE(r.restart) << c.at;
    if (c.count > 0) {
      EXPECT_TRUE(r.bytes == song.substr(static_cast<size_t>(c.at), r.bytes.size())) << c.at;
    }
  }
}

// A pass that starts inside the file before any block exists (a seek before the first answer)
// gets only the rest of the file as its length: the block must still hold the whole file.
TEST_F(StreamBuffer, APassStartingLaterWithoutABlockSizesTheWholeFile) {
  // Restart moves to 150000 before any Allocate. The 50000 announced from there still give a
  // 200000-byte block. The loop feeds until NextChunkSize returns 0, and the sizes add up to
  // exactly the 50000 bytes left.
  buffer.Restart(0, stream);
  buffer.Restart(150000, stream);
  ASSERT_TRUE(buffer.Allocate(kSize - 150000, false, 150000));
  EXPECT_EQ(buffer.GetTotal(), kSize);
  int64_t got = 0;
  for (DWORD n; (n = buffer.NextChunkSize()) > 0; got += n) Feed(n);
  EXPECT_EQ(got, kSize - 150000);
  EXPECT_EQ(ReadAt(150000, 100).bytes, song.substr(150000, 100));
}

// Positions outside the file must never move the write pointer outside the block.
TEST_F(StreamBuffer, NoRestartIsPreparedOutsideTheFile) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(1000);
  for (const int64_t pos : {int64_t{-5}, kSize, kSize + 10000}) {
    auto r = ReadAt(pos, 100);
    EXPECT_LE(r.count, 0) << pos;
    EXPECT_FALSE(r.restart) << pos;
    EXPECT_FALSE(buffer.PrepareRestart(pos)) << pos;
  }
  EXPECT_EQ(buffer.GetFill(), 1000);
  EXPECT_GT(buffer.NextChunkSize(), 0u);
}

// Preparing a restart before any block exists succeeds. The old pass's answer is accepted without
// failing, but gets no write pointer until the new pass starts.
TEST_F(StreamBuffer, AnAnswerForAnOlderPassLeavesARestartPreparedMeanwhile) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.PrepareRestart(150000));
  EXPECT_TRUE(buffer.Allocate(kSize, false, 0));
  EXPECT_FALSE(buffer.IsFailed());
  EXPECT_EQ(buffer.WritePointer(), nullptr);
  buffer.Restart(150000, stream);
  ASSERT_TRUE(buffer.Allocate(kSize - 150000, false, 150000));
  Feed(100);
  EXPECT_EQ(ReadAt(150000, 100).bytes, song.substr(150000, 100));
}

// The cached file is 150000 bytes and the answer says 200000, so the block keeps the new length.
// The old tail is dropped: feeding past 120000 never jumps ahead.
TEST_F(StreamBuffer, APartialFileOfAnotherLengthIsDroppedNotFatal) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.LoadPartial(Block(song.substr(0, 150000)), 150000, 120000));
  ASSERT_TRUE(buffer.Allocate(kSize, true, 0));
  EXPECT_EQ(buffer.GetTotal(), kSize);
  Feed(130000);  // passes the old tail's start without joining it
  EXPECT_EQ(buffer.GetFill(), 130000);
  EXPECT_EQ(ReadAt(0, 100).bytes, song.substr(0, 100));
}

TEST_F(StreamBuffer, APartialFileNeverReplacesDownloadedBytes) {
  buffer.Restart(0, stream);
  ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
  Feed(50000);
  buffer.Restart(50000, stream);  // the next pass after a dropped connection
  // Refused once 50000 bytes have come, so they are never overwritten with 'x'.
  EXPECT_FALSE(buffer.LoadPartial(Block(std::string(kSize, 'x')), kSize, 120000));
  EXPECT_EQ(ReadAt(0, 100).bytes, song.substr(0, 100));
}

// Also a new stream that the allocator placed where the finished song's stream was.
TEST_F(StreamBuffer, ANewStreamReadsNothingUntilItsDownloadStarts) {
  // The loop runs once with a different address and once with the same pointer as the finished
  // song's stream. Either way the new stream sees no size, data or end, and its first Restart
  // starts with no block.
  int other = 0;
  for (CHttpStream* next : {reinterpret_cast<CHttpStream*>(&other), stream}) {
    buffer.Restart(0, stream);
    ASSERT_TRUE(buffer.Allocate(kSize, false, 0));
    Feed(kSize);
    buffer.SetPosition(kSize);
    EXPECT_TRUE(buffer.IsEnd());
    buffer.MarkFailed();
    buffer.ForgetStream(stream);  // the song's stream goes away
    buffer.RegisterStream(next);
    EXPECT_FALSE(buffer.IsEnd());
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetAvailableAt(0), 0);
    auto r = ReadAt(0, 100);
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.restart);
    buffer.Restart(0, next);
    EXPECT_EQ(buffer.GetTotal(), 0);
  }
}

// Adopt resets the position from 1234 to 0 and makes all 200000 bytes available at once.
TEST_F(StreamBuffer, ACompleteCacheFileIsTheWholeSongAtOnce) {
  buffer.Restart(0, stream);
  buffer.SetPosition(1234);
  buffer.Adopt(Block(song), kSize);
  EXPECT_EQ(buffer.GetPosition(), 0);
  EXPECT_EQ(buffer.GetAvailable(), kSize);
  EXPECT_FALSE(buffer.NeedsMore());
}

}  // namespace
