// The sound pad's decoded-sound cache and file reading.
#include "SoundPadSounds.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "testsupport/Sandbox.h"

namespace {

// Each entry owns a 16-byte buffer from malloc, and the test hands it to the cache without freeing
// it.
DecodedSound* NewSound() {
  auto* sound = new DecodedSound;
  sound->pcm = static_cast<unsigned char*>(std::malloc(16));
  sound->length = 16;
  return sound;
}

TEST(SoundPadCacheTest, PathsAreKeptWholeSoLongPathsThatShareABeginningStayApart) {
  CBuiltinSounds sounds;
  // The folder holds 300 repeated characters plus non-ASCII ones, so the two paths differ only
  // after a long shared beginning.
  const std::string folder = "/程序/" + std::string(300, 'f') + "/";
  DecodedSound* first = NewSound();
  sounds.CacheDecoded(folder + "01.mp3", first);
  EXPECT_EQ(sounds.FindDecoded(folder + "02.mp3"), nullptr);
  EXPECT_EQ(sounds.FindDecoded(folder + "01.mp3"), first);
}

// After a to g are cached, a has one use, c has two and the rest none. Adding h drops b, the first
// unused entry in key order. Adding i then drops d, so h survives though it was never used. The
// count after h shows that kMaxCached is seven.
TEST(SoundPadCacheTest, TheEighthSoundDropsTheLeastUsedFirstInKeyOrder) {
  CBuiltinSounds sounds;
  for (char c = 'a'; c <= 'g'; ++c) sounds.CacheDecoded(std::string(1, c), NewSound());
  sounds.FindDecoded("a");
  sounds.FindDecoded("c");
  sounds.FindDecoded("c");
  sounds.CacheDecoded("h", NewSound());
  EXPECT_EQ(sounds.CachedCount(), CBuiltinSounds::kMaxCached);
  EXPECT_TRUE(sounds.IsCached("a"));
  EXPECT_FALSE(sounds.IsCached("b"));
  sounds.CacheDecoded("i", NewSound());
  EXPECT_FALSE(sounds.IsCached("d"));
  EXPECT_TRUE(sounds.IsCached("h"));
  EXPECT_TRUE(sounds.IsCached("i"));
}

// A missing file gives null and leaves the length at 0, a folder gives null and −1, and a 6-byte
// file comes back whole in a buffer the caller frees.
TEST(SoundPadFileTest, ReadingGivesTheWholeFileAndEachFailureItsLength) {
  int length = 0;
  EXPECT_EQ(ReadSoundFile("/no/such/file.mp3", length), nullptr);
  EXPECT_EQ(length, 0);
  const auto dir = testsupport::MakeTempDir("pad");
  testsupport::WriteFile(dir / "s.mp3", "ID3abc");
  unsigned char* bytes = ReadSoundFile((dir / "s.mp3").string(), length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "ID3abc");
  std::free(bytes);
  length = 0;
  EXPECT_EQ(ReadSoundFile(dir.string(), length), nullptr) << "a folder is not a sound";
  EXPECT_EQ(length, -1);
}

// What a user may pick that is no regular file is refused at once: a folder (whose size the
// old reading took as the largest file offset) and a pipe (on which it waited for a writer).
TEST(SoundPadFileTest, OnlyRegularFilesAreRead) {
  const auto dir = testsupport::MakeTempDir("pad");
  const auto folder = dir / "我的 音效 文件夹.mp3";
  std::filesystem::create_directory(folder);
  const auto pipe = dir / "掌声 pipe.wav";
  // No writer ever opens the pipe, so a reader that waits on it would hang.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  testsupport::WriteFile(dir / "空 的.mp3", "");
  struct Case {
    std::filesystem::path path;
    bool read;
    int length;
  } cases[] = {{folder, false, -1}, {pipe, false, -1}, {dir / "空 的.mp3", true, 0}};
  for (const Case& c : cases) {
    // Each read runs on its own thread with a 30-second limit, so a read that blocks shows up as a
    // failure instead of stalling the suite.
    auto done = std::async(std::launch::async, [&] {
      // Starting from 7 shows whether the call writes the length on each path.
      int length = 7;
      unsigned char* bytes = ReadSoundFile(c.path.string(), length);
      const bool read = bytes != nullptr;
      std::free(bytes);
      return std::make_pair(read, length);
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << c.path << " blocks";
    EXPECT_EQ(done.get(), std::make_pair(c.read, c.length)) << c.path;
  }
}

}  // namespace
