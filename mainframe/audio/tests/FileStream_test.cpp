/*
 * Checks the file stream through its ISourceStream view. The fixture writes a 200000-byte file
 * whose byte at each offset comes from Pattern, so any byte read can be checked against its
 * offset. Open gets the interface through NonDelegatingQueryInterface, and the test ends by
 * releasing that reference. Overwrite changes the file on disk after the stream has read it, so a
 * test can tell bytes served from the read-ahead apart from bytes read anew.
 */
#include "FileStream.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/Sandbox.h"
#include "win32/Path.h"

namespace {

constexpr int kFileSize = 200000;

// With a step of 7 modulo the prime 251, the pattern repeats only every 251 bytes. For example,
// offset 40 gives 280 % 251 = 29. A read from the wrong offset therefore shows up as a byte
// mismatch.
unsigned char Pattern(int64_t at) { return static_cast<unsigned char>((at * 7) % 251); }

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testsupport::MakeTempDir("stream") / "song.bin";
    std::string bytes(kFileSize, '\0');
    for (int i = 0; i < kFileSize; ++i) bytes[i] = static_cast<char>(Pattern(i));
    testsupport::WriteFile(path_, bytes);
  }
  // The stream with the engine's view: one reference through ISourceStream.
  ISourceStream* Open(HRESULT* result = nullptr) {
    auto* file = new FileStream(win32::FromPath(path_), nullptr, result);
    ISourceStream* stream = nullptr;
    // QueryInterface must succeed. The returned pointer carries the reference that each test
    // releases.
    EXPECT_EQ(S_OK, file->NonDelegatingQueryInterface(IID_ISourceStream,
                                                      reinterpret_cast<void**>(&stream)));
    return stream;
  }
  // Changes bytes on disk behind the stream's back.
  void Overwrite(int64_t at, int count) {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    for (int i = 0; i < count; ++i) f.put('\xEE');
  }
  static void ExpectPattern(const std::vector<unsigned char>& got, int64_t from, int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(Pattern(from + i), got[i]) << "byte " << from + i;
  }

  std::filesystem::path path_;
};

TEST_F(FileStreamTest, ReadsDeliverTheFileAndReportItsEnd) {
  HRESULT opened = S_OK;
  ISourceStream* s = Open(&opened);
  EXPECT_EQ(S_OK, opened);
  struct Step {
    int64_t seek;  // -1: read on
    int size;
    HRESULT result;
    int delivered;
  } const steps[] = {
      {-1, 100, S_OK, 100},        // fills the read-ahead
      {-1, 65500, S_OK, 65500},    // the rest of the read-ahead, then a new one
      {1000, 70000, S_OK, 70000},  // larger than the read-ahead: read directly
      {-1, 10, S_OK, 10},         {kFileSize - 40, 100, E_FAIL, 40},  // the last 40 bytes
      {-1, 10, E_FAIL, 0},
  };
  // This is the offset the stream should be at. A seek resets it and each read adds only what was
  // delivered, so GetPosition must always equal it.
  int64_t position = 0;
  for (const Step& step : steps) {
    if (step.seek >= 0) {
      ASSERT_EQ(S_OK, s->Seek(step.seek));
      position = step.seek;
    }
    std::vector<unsigned char> got(step.size);
    int delivered = -1;
    // A read running past the end still delivers the remaining bytes but returns E_FAIL. For
    // example, a 100-byte read at 40 bytes from the end delivers 40. Any later read delivers 0.
    EXPECT_EQ(step.result, s->Read(got.data(), step.size, &delivered)) << position;
    EXPECT_EQ(step.delivered, delivered) << position;
    ExpectPattern(got, position, delivered);
    position += delivered;
    int64_t at = -1;
    EXPECT_EQ(S_OK, s->GetPosition(&at));
    EXPECT_EQ(position, at);
  }
  bool end = false;
  EXPECT_EQ(S_OK, s->IsEnd(&end));
  EXPECT_TRUE(end);
  int64_t size = 0;
  EXPECT_EQ(S_OK, s->GetSize(&size));
  EXPECT_EQ(kFileSize, size);
  EXPECT_EQ(0u, s->Release());
}

TEST_F(FileStreamTest, ASeekBackIntoTheReadAheadReadsNoFile) {
  ISourceStream* s = Open();
  std::vector<unsigned char> got(100);
  int delivered = 0;
  ASSERT_EQ(S_OK, s->Read(got.data(), 100, &delivered));
  // Every byte up to 70000 now reads 0xEE on disk. Pattern bytes coming back after the seek can
  // only come from the read-ahead.
  Overwrite(0, 70000);  // the read-ahead still holds the first 64 KB as they were
  ASSERT_EQ(S_OK, s->Seek(5));
  ASSERT_EQ(S_OK, s->Read(got.data(), 100, &delivered));
  ExpectPattern(got, 5, 100);
  ASSERT_EQ(S_OK, s->Seek(65530));  // what lies past the read-ahead comes from the file
  ASSERT_EQ(S_OK, s->Read(got.data(), 10, &delivered));
  // Only 6 bytes match, from 65530 up to 65536, where the read-ahead ends. The seventh byte comes
  // from the changed file.
  ExpectPattern(got, 65530, 6);
  EXPECT_EQ(0xEE, got[6]);
  s->Release();
}

TEST_F(FileStreamTest, AbortMakesReadsReturnAtOnceUntilCleared) {
  ISourceStream* s = Open();
  std::vector<unsigned char> got(10);
  int delivered = -1;
  EXPECT_EQ(S_OK, s->Abort());
  EXPECT_EQ(S_FALSE, s->Read(got.data(), 10, &delivered));
  EXPECT_EQ(0, delivered);
  EXPECT_EQ(S_OK, s->ClearAbort());
  EXPECT_EQ(S_OK, s->Read(got.data(), 10, &delivered));
  ExpectPattern(got, 0, 10);
  s->Release();
}

TEST_F(FileStreamTest, AFileThatDoesNotOpenIsAnEmptyStream) {
  HRESULT opened = S_OK;
  auto* file = new FileStream(L"/no/such/song.mp3", nullptr, &opened);
  EXPECT_EQ(E_FAIL, opened);
  // The test uses the class pointer directly rather than through QueryInterface, so it takes its
  // one reference here.
  ISourceStream* s = file;
  s->AddRef();
  int64_t size = -1;
  bool end = false;
  EXPECT_EQ(S_OK, s->GetSize(&size));
  EXPECT_EQ(0, size);
  EXPECT_EQ(S_OK, s->IsEnd(&end));
  EXPECT_TRUE(end);
  char byte = 0;
  int delivered = -1;
  EXPECT_EQ(E_FAIL, s->Read(&byte, 1, &delivered));
  EXPECT_EQ(0, delivered);
  EXPECT_EQ(E_FAIL, s->Seek(10));
  s->Release();

  HRESULT untouched = E_UNEXPECTED;  // a negative result is left as it is
  // No reference is ever taken, so the stream is deleted directly.
  delete new FileStream(L"/no/such/song.mp3", nullptr, &untouched);
  EXPECT_EQ(E_UNEXPECTED, untouched);
}

TEST_F(FileStreamTest, NullArgumentsAreRefused) {
  ISourceStream* s = Open();
  EXPECT_EQ(E_POINTER, s->GetSize(nullptr));
  EXPECT_EQ(E_POINTER, s->GetPosition(nullptr));
  EXPECT_EQ(E_POINTER, s->IsEnd(nullptr));
  // A null buffer or count gives E_FAIL, not the E_POINTER the getters return.
  EXPECT_EQ(E_FAIL, s->Read(nullptr, 10, nullptr));
  s->Release();
}

}  // namespace
