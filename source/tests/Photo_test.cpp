// Photos of the composed frame.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <vector>

#include "SourceFactory.h"
#include "VideoSource.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "ximage/XImage.h"

namespace {

// Memory rows 0 to 239 (the picture's lower half) blue, the rest red; bytes blue, green, red.
class Halves : public BaseSource {
 public:
  // The frame is filled pixel by pixel in blue, green, red order, with green left at 0: memory
  // rows below 240 get blue 250 and the rest get red 250. For example, byte 239 * kFrameRowBytes
  // falls in row 239 and is blue.
  Halves() : frame_(kFrameBytes) {
    type_ = kVideoPicture;
    for (int i = 0; i < kFrameBytes; i += 3) {
      // Integer division by the row length gives the memory row of byte i, and memory row 0 is the
      // picture's bottom row.
      const bool lower = i / kFrameRowBytes < 240;
      frame_[i] = lower ? 250 : 0;
      frame_[i + 2] = lower ? 0 : 250;
    }
  }
  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override {
    *len = kFrameBytes;
    *start = *stop = -1;
    return frame_.data();
  }

 private:
  std::vector<unsigned char> frame_;
};

class Photo : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every source the VideoSource makes is a Halves, whatever type it asks for, so the photo's
    // pixels are known.
    cvsource::SetSourceMaker([](videotype, CamEffectHolder*) { return new Halves; });
    // A fixed clock makes the file name predictable: year, month, day, hour, minute, second and
    // milliseconds are written as zero-padded digits, 17 in all, before ".jpg".
    cvsource::SetPhotoClock([] {
      SYSTEMTIME t{};
      t.wYear = 2016;
      t.wMonth = 3;
      t.wDay = 2;
      t.wHour = 14;
      t.wMinute = 3;
      t.wSecond = 7;
      t.wMilliseconds = 42;
      return t;
    });
  }
  // Empty functions put the default maker and clock back, so later tests do not see these hooks.
  void TearDown() override {
    cvsource::SetSourceMaker({});
    cvsource::SetPhotoClock({});
  }
};

}  // namespace

TEST_F(Photo, IsNamedByTheTimeAndReadsBackUpright) {
  VideoSource vs(nullptr);
  const std::wstring dir = win32::FromPath(testsupport::MakeTempDir("photo"));
  std::vector<wchar_t> folder(260, 0);
  std::wcscpy(folder.data(), dir.c_str());
  std::vector<unsigned char> raw(kFrameBytes, 0);
  unsigned char* rawPtr = raw.data();
  // No frame has reached the share buffer yet, so the folder buffer and raw are left as they were.
  vs.TakePhoto(nullptr, &rawPtr, folder.data(), folder.size());  // no frame yet
  EXPECT_EQ(std::wstring(folder.data()), dir);
  EXPECT_EQ(raw[2], 0);

  vs.SetSourceType(kVideoPicture);
  // A frame is copied from the source into the buffer that TakePhoto reads.
  vs.WriteData2ShareBuffer();
  vs.TakePhoto(nullptr, &rawPtr, folder.data(), folder.size());
  const std::wstring path = dir + L"/20160302140307042.jpg";
  // When a photo is taken, the folder buffer is overwritten with the full path: the folder, a
  // separator and the 21-character name.
  ASSERT_EQ(std::wstring(folder.data()), path);
  // Raw comes top row first: the red half leads.
  EXPECT_EQ(raw[2], 250);
  // raw's last pixel is the picture's bottom row, so its first byte, blue, is 250.
  EXPECT_EQ(raw[kFrameBytes - 3], 250);
  CxImage back(path.c_str(), CXIMAGE_FORMAT_JPG);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetWidth(), 640u);
  // CxImage numbers rows from the bottom, so row 479 is the top, and a tolerance of 12 allows for
  // JPEG loss.
  EXPECT_NEAR(back.GetBits(479)[2], 250, 12);  // the top row, red
  EXPECT_NEAR(back.GetBits(0)[0], 250, 12);    // the bottom row, blue
}

TEST_F(Photo, ANameThatDoesNotFitWritesNothing) {
  VideoSource vs(nullptr);
  vs.SetSourceType(kVideoPicture);
  vs.WriteData2ShareBuffer();
  const std::wstring dir = win32::FromPath(testsupport::MakeTempDir("tight"));
  // Room for the folder and 21 more characters: one short of the name and its terminator.
  std::vector<wchar_t> folder(dir.size() + 22, 0);
  std::wcscpy(folder.data(), dir.c_str());
  // The 22-character tail does not fit the buffer, so the folder text stays unchanged and no file
  // is written.
  vs.TakePhoto(nullptr, nullptr, folder.data(), folder.size());
  EXPECT_EQ(std::wstring(folder.data()), dir);
  EXPECT_TRUE(std::filesystem::is_empty(win32::ToPath(dir)));
  // Twenty-three spare slots hold the separator, the 21-character name and the terminator, so this
  // photo is written.
  std::vector<wchar_t> roomy(dir.size() + 23, 0);
  std::wcscpy(roomy.data(), dir.c_str());
  vs.TakePhoto(nullptr, nullptr, roomy.data(), roomy.size());
  EXPECT_FALSE(std::filesystem::is_empty(win32::ToPath(dir)));
}
