// The picture, idle and desktop sources and the fit and letterbox rules they share.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BaseSource.h"
#include "DefaultSource.h"
#include "DeskSource.h"
#include "PicSource.h"
#include "ThinLines.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/PageFaults.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "ximage/XImage.h"

namespace {

// Writes a one-colour BMP, as both colour arguments are the same, into a temp directory shared by
// all calls, and returns its wide path.
std::wstring WriteBmp(const std::string& name, int w, int h, std::uint8_t b, std::uint8_t g,
                      std::uint8_t r) {
  const std::string f = testsupport::BmpBytes(w, h, {b, g, r}, {b, g, r});
  static const auto dir = testsupport::MakeTempDir("pics");
  testsupport::WriteFile(dir / name, f);
  return win32::FromPath(dir / name);
}

// A picture of thin lines as a BMP file (its rows as they lie in memory, the bottom one first).
std::wstring WriteLinesBmp(const std::string& name, const thinlines::Picture& picture) {
  std::string f = testsupport::BmpBytes(picture.width, picture.height, {0, 0, 0}, {0, 0, 0});
  // Offset 54 follows the 14-byte file header and the 40-byte info header, where the pixel rows of
  // a BMP without a palette begin. The picture's rows replace the ones BmpBytes wrote.
  std::memcpy(&f[54], picture.bytes.data(), picture.bytes.size());
  static const auto dir = testsupport::MakeTempDir("lines");
  testsupport::WriteFile(dir / name, f);
  return win32::FromPath(dir / name);
}

// Asks for a frame and checks that start is -1; the length and stop are not checked.
const unsigned char* Request(PicSource& s) {
  int len = 0;
  std::int64_t start = 0, stop = 0;
  const unsigned char* frame = s.GetFrame(&len, &start, &stop);
  EXPECT_EQ(start, -1);
  return frame;
}

}  // namespace

// FitSize scales a picture to fit inside 640 x 480 and keeps its aspect. For 1920 x 1080 the width
// limits it: 640 x 360. For 480 x 640 the height limits it: 360 x 480. For 1020 x 767, 480/767 is
// just below 640/1020, so the height limits it and 1020 * 480 / 767 = 638.3 becomes 638. Larger
// 4:3 pictures come out at exactly 640 x 480.
TEST(Fit, KeepsTheAspectInsideTheFrame) {
  struct Case {
    int w, h, fitW, fitH;
  } const cases[] = {
      {1920, 1080, 640, 360}, {480, 640, 360, 480},  {1020, 767, 638, 480},
      {640, 480, 640, 480},   {1280, 960, 640, 480}, {800, 600, 640, 480},
  };
  for (const Case& c : cases) {
    int fw = 0, fh = 0;
    FitSize(c.w, c.h, &fw, &fh);
    EXPECT_EQ(fw, c.fitW) << c.w << "x" << c.h;
    EXPECT_EQ(fh, c.fitH) << c.w << "x" << c.h;
  }
}

TEST(Fit, LetterboxPlacesThePictureBetweenBarsOfTheFillByte) {
  std::vector<std::uint8_t> frame(kFrameBytes);
  // Landscape: rows 60 to 419 carry the picture.
  std::vector<std::uint8_t> wide(static_cast<size_t>(kFrameRowBytes) * 360, 1);
  // 360 picture rows leave (480 - 360) / 2 = 60 bar rows above and below, so the picture fills
  // rows 60 to 419.
  Letterbox(wide.data(), 640, 360, 3, false, frame.data());
  EXPECT_EQ(frame[59 * kFrameRowBytes + 5], kLetterboxFill);
  EXPECT_EQ(frame[60 * kFrameRowBytes], 1);
  EXPECT_EQ(frame[419 * kFrameRowBytes + kFrameRowBytes - 1], 1);
  EXPECT_EQ(frame[420 * kFrameRowBytes], kLetterboxFill);
  // Portrait and the 638-wide desktop fit: each row starts at byte 420, resp. byte 3.
  struct Case {
    int fitW, start;
  } const cases[] = {{360, 420}, {638, 3}};
  // A picture 360 wide is centred (640 - 360) / 2 = 140 pixels in, which is byte 420; one 638 wide
  // starts 1 pixel in, byte 3. In both cases the last byte of each row is bar.
  for (const Case& c : cases) {
    // Source rows are PaddedRowBytes apart, not fitW * 3.
    std::vector<std::uint8_t> tall(static_cast<size_t>(PaddedRowBytes(c.fitW, 3)) * 480, 2);
    Letterbox(tall.data(), c.fitW, 480, 3, false, frame.data());
    for (int row : {0, 479}) {
      EXPECT_EQ(frame[row * kFrameRowBytes + c.start - 1], kLetterboxFill) << c.fitW;
      EXPECT_EQ(frame[row * kFrameRowBytes + c.start], 2) << c.fitW;
      EXPECT_EQ(frame[row * kFrameRowBytes + c.start + c.fitW * 3 - 1], 2) << c.fitW;
    }
    EXPECT_EQ(frame[kFrameRowBytes - 1], kLetterboxFill) << c.fitW;
  }
}

// 1920 x 1080 fits to 640 x 360 in rows 60 to 419. Byte 2 of row 240 is the red channel, which is
// 200.
TEST(PicSource, AWidePictureIsFittedAndLetterboxed) {
  PicSource s;
  s.AddPic(WriteBmp("wide.bmp", 1920, 1080, 10, 20, 200).c_str());
  const unsigned char* frame = Request(s);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame[59 * kFrameRowBytes], kLetterboxFill);
  EXPECT_EQ(frame[60 * kFrameRowBytes], 10);
  EXPECT_EQ(frame[240 * kFrameRowBytes + 2], 200);
  EXPECT_EQ(frame[420 * kFrameRowBytes], kLetterboxFill);
}

// Wide pictures three and four times as wide as the frame, fitted to 640 x 120 between bars:
// every 1-pixel line still shows, at least half as light as libswscale's bilinear shrink of the
// same picture keeps it.
TEST(PicSource, ThinLinesOfABigPictureStayInTheFrame) {
  struct Case {
    int width, height;
    bool down;
  } const cases[] = {{1920, 360, true}, {2560, 480, false}};
  constexpr int kFitHeight = 120;
  // The (480 - 120) / 2 = 180 bar rows above the picture are skipped before comparing. Both cases,
  // 1920 x 360 and 2560 x 480, fit to 640 x 120.
  constexpr int kSkip = (kFrameHeight - kFitHeight) / 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const thinlines::Picture picture = thinlines::Lines(c.width, c.height, c.down);
    PicSource s;
    s.AddPic(WriteLinesBmp("lines" + std::to_string(c.width) + ".bmp", picture).c_str());
    const unsigned char* frame = Request(s);
    ASSERT_NE(frame, nullptr);
    const std::vector<std::uint8_t> reference =
        thinlines::ShrunkByLibswscale(picture, kFrameWidth, kFitHeight);
    ASSERT_FALSE(reference.empty());
    const std::vector<int> ours = thinlines::Contrasts(picture, frame + kSkip * kFrameRowBytes,
                                                       kFrameWidth, kFitHeight, kFrameRowBytes);
    const std::vector<int> theirs =
        thinlines::Contrasts(picture, reference.data(), kFrameWidth, kFitHeight, kFrameRowBytes);
    for (size_t i = 0; i < ours.size(); ++i) {
      // Each line must show clearly in the libswscale shrink first, or the half-as-light
      // comparison would mean nothing.
      ASSERT_GE(theirs[i], 20) << "line " << picture.at[i];
      EXPECT_GE(2 * ours[i], theirs[i]) << "line " << picture.at[i];
    }
  }
}

// A still picture holds for 30 requests, so the second picture shows on request 31. A 35-frame GIF
// shows one frame per request and so holds until request 36.
TEST(PicSource, EachPictureHoldsThirtyRequestsAndAGifOneForEachFrame) {
  const auto gif = testsupport::WriteVideo(testsupport::MakeTempDir("gif"), "g.gif", "gif", "gif",
                                           35, 64, 48, 0, 255, 0);
  ASSERT_FALSE(gif.empty());
  struct Case {
    std::wstring first;
    int requests;  // until the second picture shows
  } const cases[] = {{WriteBmp("red.bmp", 64, 48, 0, 0, 255), 31}, {win32::FromPath(gif), 36}};
  const std::wstring blue = WriteBmp("blue.bmp", 64, 48, 255, 0, 0);
  for (const Case& c : cases) {
    PicSource s;
    s.AddPic(c.first.c_str());
    // The second add of the same path is dropped, leaving two pictures.
    s.AddPic(c.first.c_str());  // a duplicate is kept once
    s.AddPic(blue.c_str());
    ASSERT_EQ(s.PicCount(), 2);
    int shown = 0;
    for (; shown < 100; ++shown) {
      const unsigned char* frame = Request(s);
      ASSERT_NE(frame, nullptr);
      // 64 x 48 is 4:3, so there are no bars. Byte 960 is the blue byte of pixel 320 in row 0,
      // which is 255 only in the blue picture.
      if (frame[320 * 3] == 255) break;
    }
    EXPECT_EQ(shown, c.requests);
  }
}

TEST(PicSource, FormatComesFromTheWholeExtension) {
  struct Case {
    const wchar_t* path;
    std::uint32_t format;
  } const cases[] = {
      {L"a.Jpg", CXIMAGE_FORMAT_JPG},   {L"a.jPG", CXIMAGE_FORMAT_JPG},
      {L"a.jpeg", CXIMAGE_FORMAT_BMP},  {L"a.png", CXIMAGE_FORMAT_PNG},
      {L"x.y.GIF", CXIMAGE_FORMAT_GIF}, {L"noext", CXIMAGE_FORMAT_BMP},
  };
  // The format is read from the whole text after the last dot, ignoring case. An unknown extension
  // such as ".jpeg", or no extension at all, falls back to BMP.
  for (const Case& c : cases) EXPECT_EQ(PicSource::FormatOfPath(c.path), c.format) << c.path;
}

TEST(PicSource, AnUndecodablePictureShowsNothingAndAnEmptyListNothing) {
  PicSource s;
  // An empty list gives no frame.
  EXPECT_EQ(Request(s), nullptr);
  // A BMP saved under a jpeg name is read as BMP and shows; the same bytes as .jpg do not.
  const std::wstring bmp = WriteBmp("pic.jpeg", 64, 48, 1, 2, 3);
  const std::wstring asJpg = WriteBmp("pic.jpg", 64, 48, 1, 2, 3);
  s.AddPic(asJpg.c_str());
  // BMP bytes read as JPG do not decode, so no frame is given.
  EXPECT_EQ(Request(s), nullptr);
  EXPECT_TRUE(s.DeletePic(asJpg.c_str()));
  // DeletePic returns true for a path that is not in the list too.
  EXPECT_TRUE(s.DeletePic(L"/not/listed.bmp"));
  s.AddPic(bmp.c_str());
  s.SetNextIndex(0);
  for (int i = 0; i < 31; ++i) Request(s);
  // The BMP read from the .jpeg file still gives a frame after 31 requests.
  EXPECT_NE(Request(s), nullptr);
}

// Building the source touches few pages, fewer than 64, while a frame is 640 * 480 * 3 = 921600
// bytes, 225 pages of 4096. So the frame is made at the first request. Four threads asking at once
// must all get the same buffer and length.
TEST(DefaultSource, RequestsFromSeveralThreadsAtOnceAllGetTheOneWholeFrame) {
  // The frame is made and the picture read at the first request, not by the UI thread that
  // makes the source at start; the writer and a preview may both be first.
  const long before = testsupport::ThreadPagesBroughtIn();
  DefaultSource idle;
  if (testsupport::kPagesTellWhatWasTouched) {
    EXPECT_LT(testsupport::ThreadPagesBroughtIn() - before, 64) << "a frame is 225 pages";
  }
  constexpr int kThreads = 4;
  std::vector<const unsigned char*> frames(kThreads);
  std::vector<int> lengths(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      std::int64_t start = 0, stop = 0;
      frames[i] = idle.GetFrame(&lengths[i], &start, &stop);
      EXPECT_EQ(start, -1);
      EXPECT_EQ(stop, -1);
    });
  for (std::thread& t : threads) t.join();
  const std::vector<unsigned char> first(frames[0], frames[0] + 640 * 480 * 3);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(lengths[i], 640 * 480 * 3);
    ASSERT_EQ(frames[i], frames[0]) << "one frame, not one each";
  }
  int len = 0;
  // Null start and stop pointers are accepted, and the bytes match the first read.
  EXPECT_TRUE(std::memcmp(idle.GetFrame(&len, nullptr, nullptr), first.data(), first.size()) == 0)
      << "read once: later requests see the same bytes";
}

// SetCapRect rounds the width down to a multiple of 4, so 1023 becomes 1020, and it turns
// capturing on, even when the same rectangle is set again after ToCapture(false).
TEST(DeskSource, RegionWidthIsRoundedDownToFourAndRepeatsOnlyTurnCapturingOn) {
  CDeskSource desk(kVideoDeskKeepAspect);
  desk.SetCapRect(0, 0, 1023, 767);
  EXPECT_TRUE(desk.IsCapturing());
  EXPECT_EQ(desk.CapRect().right, 1020);
  EXPECT_EQ(desk.CapRect().bottom, 767);
  desk.ToCapture(false);
  desk.SetCapRect(0, 0, 1023, 767);
  EXPECT_TRUE(desk.IsCapturing());
  // Too narrow after rounding, or inverted: ignored.
  CDeskSource narrow(kVideoDesk);
  narrow.SetCapRect(0, 0, 3, 10);
  // Width 3 rounds down to 0, so the rectangle is left as it was.
  EXPECT_EQ(narrow.CapRect().right, 0);
  narrow.SetCapRect(10, 0, 100, 5);
  EXPECT_EQ(narrow.CapRect().right, 0);
  // Setting rectangles does not change either source's type.
  EXPECT_EQ(desk.GetType(), kVideoDeskKeepAspect);
  EXPECT_EQ(narrow.GetType(), kVideoDesk);
}
