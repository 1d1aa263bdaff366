// The writer on its own: the codec list, the inputs it takes, pictures of every input kind,
// header attributes and the order of calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "wmf/Wmf.h"
#include "wmftest/ReadBack.h"

using wmftest::Rgb;

namespace {

// Owns one interface reference and releases it at scope end. operator& hands out the raw slot for
// out-parameters without releasing what is already held, so each Held is filled once.
template <class T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p != nullptr) p->Release();
  }
  T* operator->() const { return p; }
  T** operator&() { return &p; }
};

// Two calls: the first, with a null type, gets the byte count of the type and its format block
// together; the second fills one buffer holding both, which the tests then edit through pbFormat.
std::vector<BYTE> TypeBytes(IWMMediaProps* props) {
  DWORD size = 0;
  props->GetMediaType(nullptr, &size);
  std::vector<BYTE> bytes(size);
  EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size), S_OK);
  return bytes;
}
// The view lives only as long as `bytes` stays alive and unresized.
WM_MEDIA_TYPE* TypeOf(std::vector<BYTE>& bytes) {
  return reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data());
}

// A writer with the recording profile: video (stream 2) and WMA2 audio (stream 1).
struct Rig {
  // A failed ASSERT in a void helper returns only from that helper, so the remaining steps are
  // skipped while the caller runs on and fails on the null members.
  void Make() {
    ASSERT_EQ(WMCreateProfileManager(&manager_), S_OK);
    ASSERT_EQ(manager_->CreateEmptyProfile(WMT_VER_9_0, &profile_), S_OK);
    // Video is codec 0 format 0 with stream number 2, and audio is codec 1 format 4 with stream
    // number 1. The tests use input 0 for video and input 1 for audio.
    AddStream(MEDIATYPE_Video, 0, 0, 2, L"Video", 500000);
    AddStream(MEDIATYPE_Audio, 1, 4, 1, L"Audio", 48000);  // WMA2, 32000 Hz stereo, 6000 B/s
    ASSERT_EQ(WMCreateWriter(nullptr, &writer_), S_OK);
    ASSERT_EQ(writer_->SetProfile(profile_.p), S_OK);
  }

  void AddStream(REFGUID major, DWORD codec, DWORD format, WORD number, LPCWSTR connection,
                 DWORD bitrate) {
    Held<IWMCodecInfo> codecs;
    ASSERT_EQ(manager_->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&codecs)), S_OK);
    Held<IWMStreamConfig> found;
    ASSERT_EQ(codecs->GetCodecFormat(major, codec, format, &found), S_OK);
    Held<IWMMediaProps> foundProps;
    found->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&foundProps));
    auto bytes = TypeBytes(foundProps.p);
    // Only video gets a frame size and rate: AvgTimePerFrame 400000 in 100 ns units is 40 ms,
    // which is 25 frames per second, at 640x480.
    if (major == MEDIATYPE_Video) {
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(TypeOf(bytes)->pbFormat);
      vih->AvgTimePerFrame = 400000;
      vih->bmiHeader.biWidth = 640;
      vih->bmiHeader.biHeight = 480;
    }
    Held<IWMStreamConfig> stream;
    ASSERT_EQ(profile_->CreateNewStream(major, &stream), S_OK);
    Held<IWMMediaProps> props;
    stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
    // The edited type goes onto a fresh stream of the profile. AddStream stores a copy of its
    // settings, so the local stream may be released when this returns.
    ASSERT_EQ(props->SetMediaType(TypeOf(bytes)), S_OK);
    stream->SetConnectionName(connection);
    stream->SetBitrate(bitrate);
    stream->SetStreamNumber(number);
    ASSERT_EQ(profile_->AddStream(stream.p), S_OK);
  }

  // Sets an input to the listed format of `subtype`, changed by `edit`.
  template <class Edit>
  HRESULT SetInput(DWORD input, REFGUID subtype, Edit edit) {
    // Searches the input's listed formats for `subtype`; on the first match the edit is applied
    // and that format is offered.
    DWORD count = 0;
    writer_->GetInputFormatCount(input, &count);
    for (DWORD i = 0; i < count; ++i) {
      Held<IWMInputMediaProps> props;
      writer_->GetInputFormat(input, i, &props);
      auto bytes = TypeBytes(props.p);
      if (TypeOf(bytes)->subtype != subtype) continue;
      edit(TypeOf(bytes));
      props->SetMediaType(TypeOf(bytes));
      return writer_->SetInputProps(input, props.p);
    }
    // Not listed: offer it anyway, on the first format's props.
    Held<IWMInputMediaProps> props;
    // The fallback takes format 0 and swaps in the subtype, so an unlisted subtype is still
    // offered with a plausible format block and the test sees the writer's own refusal.
    writer_->GetInputFormat(input, 0, &props);
    auto bytes = TypeBytes(props.p);
    TypeOf(bytes)->subtype = subtype;
    edit(TypeOf(bytes));
    props->SetMediaType(TypeOf(bytes));
    return writer_->SetInputProps(input, props.p);
  }
  // Audio input 1 takes the first listed PCM format unchanged. The sound tests size their buffers
  // as 44100 Hz 16-bit stereo, 4 bytes per sample frame.
  HRESULT SetPcm() {
    return SetInput(1, MEDIASUBTYPE_PCM, [](WM_MEDIA_TYPE*) {});
  }

  // Copies the bytes into a sample allocated by the writer, sets its length to the byte count and
  // writes it at `time` in 100 ns units. An allocation failure is returned before anything is
  // written.
  HRESULT Write(DWORD input, REFERENCE_TIME time, const std::vector<BYTE>& bytes, DWORD flags = 0) {
    Held<INSSBuffer> buffer;
    HRESULT hr = writer_->AllocateSample(static_cast<DWORD>(bytes.size()), &buffer);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    buffer->GetBuffer(&data);
    // An empty vector skips the copy, so an empty sample is still written with length 0.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    buffer->SetLength(static_cast<DWORD>(bytes.size()));
    return writer_->WriteSample(input, static_cast<QWORD>(time), flags, buffer.p);
  }

  std::wstring File(const std::string& name) { return win32::FromPath(dir_ / name); }

  // Members are destroyed in reverse order, so the writer is released before the profile and then
  // the manager.
  std::filesystem::path dir_ = testsupport::MakeTempDir("wmf");
  Held<IWMProfileManager> manager_;
  Held<IWMProfile> profile_;
  Held<IWMWriter> writer_;
};

// Each test of this fixture starts with the recording profile set on the writer but with no input
// format chosen yet.
class WriterTest : public ::testing::Test, public Rig {
 protected:
  void SetUp() override { Make(); }
};

// Video lists one codec and audio lists two, with WMA2 at index 1. Hiding WMA2 drops the audio
// count to 1 and moves the other codec to index 0. The switch is process-wide, so it is undone
// before the test ends.
TEST_F(WriterTest, CodecListIsFixedAndACodecCanBeHidden) {
  Held<IWMCodecInfo> codecs;
  ASSERT_EQ(manager_->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&codecs)), S_OK);
  const auto subtypeOf = [&](REFGUID major, DWORD codec, DWORD format) {
    Held<IWMStreamConfig> config;
    // A failed lookup maps to GUID_NULL, so a missing entry shows up as a mismatch instead of a
    // use of a null config.
    if (FAILED(codecs->GetCodecFormat(major, codec, format, &config))) return GUID_NULL;
    Held<IWMMediaProps> props;
    config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
    auto bytes = TypeBytes(props.p);
    return TypeOf(bytes)->subtype;
  };
  DWORD count = 0;
  ASSERT_EQ(codecs->GetCodecInfoCount(MEDIATYPE_Video, &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(subtypeOf(MEDIATYPE_Video, 0, 0), WMMEDIASUBTYPE_WMV3);
  ASSERT_EQ(codecs->GetCodecInfoCount(MEDIATYPE_Audio, &count), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(subtypeOf(MEDIATYPE_Audio, 1, 0), WMMEDIASUBTYPE_WMAudioV2);
  DWORD formats = 0;
  ASSERT_EQ(codecs->GetCodecFormatCount(MEDIATYPE_Audio, 1, &formats), S_OK);
  // The rig uses audio format 4, so at least five formats must exist.
  EXPECT_GT(formats, 4u);
  // Codec index 2 is one past the two audio codecs.
  EXPECT_EQ(codecs->GetCodecFormatCount(MEDIATYPE_Audio, 2, &formats), E_INVALIDARG);

  wmf::HideCodecForTesting(WMMEDIASUBTYPE_WMAudioV2, true);
  codecs->GetCodecInfoCount(MEDIATYPE_Audio, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_NE(subtypeOf(MEDIATYPE_Audio, 0, 0), WMMEDIASUBTYPE_WMAudioV2);
  wmf::HideCodecForTesting(WMMEDIASUBTYPE_WMAudioV2, false);
  codecs->GetCodecInfoCount(MEDIATYPE_Audio, &count);
  EXPECT_EQ(count, 2u);
}

TEST_F(WriterTest, InputsAreNamedByConnectionAndRefuseWhatTheyDoNotList) {
  DWORD inputs = 0;
  ASSERT_EQ(writer_->GetInputCount(&inputs), S_OK);
  ASSERT_EQ(inputs, 2u);
  Held<IWMInputMediaProps> props;
  ASSERT_EQ(writer_->GetInputProps(0, &props), S_OK);
  WCHAR name[16] = {};
  WORD length = 16;
  ASSERT_EQ(props->GetConnectionName(name, &length), S_OK);
  EXPECT_EQ(std::wstring(name), L"Video");
  EXPECT_EQ(writer_->GetInputProps(2, &props), NS_E_INVALID_INPUT_NUMBER);

  const auto noChange = [](WM_MEDIA_TYPE*) {};
  // RGB8 and NV12 are not listed, so they go through SetInput's fallback path.
  EXPECT_EQ(SetInput(0, MEDIASUBTYPE_RGB8, noChange), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetInput(0, MEDIASUBTYPE_NV12, noChange), NS_E_INVALID_INPUT_FORMAT);
  // A cbFormat of 40 is too short for the video format block, and a zero width is refused even
  // though the subtype is listed.
  EXPECT_EQ(SetInput(0, MEDIASUBTYPE_RGB24, [](WM_MEDIA_TYPE* t) { t->cbFormat = 40; }),
            NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetInput(0, MEDIASUBTYPE_RGB24,
                     [](WM_MEDIA_TYPE* t) {
                       reinterpret_cast<VIDEOINFOHEADER*>(t->pbFormat)->bmiHeader.biWidth = 0;
                     }),
            NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetInput(1, MEDIASUBTYPE_IEEE_FLOAT, noChange), NS_E_INVALID_INPUT_FORMAT);
  EXPECT_EQ(SetInput(1, MEDIASUBTYPE_PCM,
                     [](WM_MEDIA_TYPE* t) {
                       reinterpret_cast<WAVEFORMATEX*>(t->pbFormat)->nBlockAlign = 3;
                     }),
            NS_E_INVALID_INPUT_FORMAT);
  // After all these refusals, the listed RGB24 and PCM types are still accepted unchanged, so a
  // refused offer leaves the input settable.
  EXPECT_EQ(SetInput(0, MEDIASUBTYPE_RGB24, noChange), S_OK);
  EXPECT_EQ(SetPcm(), S_OK);
}

// One picture, top half one colour, bottom half another, in the layout of `subtype`.
std::vector<BYTE> Picture(REFGUID subtype, int w, LONG height, const Rgb& top, const Rgb& bottom) {
  // A negative height marks top-down RGB; its absolute value is the row count.
  const int h = std::abs(height);
  const auto yuv = [](const Rgb& c) {
    // Studio-range BT.601 coefficients. For top {220,40,40}: Y = 16+56.5+20.2+3.9 = 96, U =
    // 128-32.6-11.6+17.6 = 101, V = 128+96.6-14.7-2.8 = 207.
    return std::array<BYTE, 3>{static_cast<BYTE>(16 + 0.257 * c[0] + 0.504 * c[1] + 0.098 * c[2]),
                               static_cast<BYTE>(128 - 0.148 * c[0] - 0.291 * c[1] + 0.439 * c[2]),
                               static_cast<BYTE>(128 + 0.439 * c[0] - 0.368 * c[1] - 0.071 * c[2])};
  };
  // Picture row r (0 = top) of a frame whose rows run top-down.
  const auto colourOf = [&](int r) { return r < h / 2 ? top : bottom; };
  std::vector<BYTE> out;
  if (subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_YV12 ||
      subtype == MEDIASUBTYPE_YVU9) {
    // YVU9 subsamples chroma by 4 in each direction and the other planar kinds by 2, so at 160x120
    // the chroma planes are 40x30 or 80x60.
    const int shift = subtype == MEDIASUBTYPE_YVU9 ? 2 : 1;
    const int cw = w >> shift, ch = h >> shift;
    for (int r = 0; r < h; ++r) out.insert(out.end(), w, yuv(colourOf(r))[0]);
    // IYUV stores U (index 1 of yuv()) before V (index 2); YV12 and YVU9 store V first.
    const bool vFirst = subtype != MEDIASUBTYPE_IYUV;
    for (int plane : {vFirst ? 2 : 1, vFirst ? 1 : 2})
      for (int r = 0; r < ch; ++r) out.insert(out.end(), cw, yuv(colourOf(r << shift))[plane]);
    return out;
  }
  for (int r = 0; r < h; ++r) {
    // RGB rows are stored bottom-up unless the height is negative.
    const bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32 ||
                     subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555;
    // For bottom-up RGB the first stored row is the picture's bottom row: with h 120, stored row 0
    // takes colourOf(119).
    const Rgb& c = colourOf(rgb && height > 0 ? h - 1 - r : r);
    const auto p = yuv(c);
    // Each step emits two pixels: the packed YUV kinds share one U/V pair across the pair, and RGB
    // writes the same pixel twice, so w must be even.
    for (int x = 0; x < w; x += 2) {
      if (subtype == MEDIASUBTYPE_YUY2) out.insert(out.end(), {p[0], p[1], p[0], p[2]});
      if (subtype == MEDIASUBTYPE_UYVY) out.insert(out.end(), {p[1], p[0], p[2], p[0]});
      if (subtype == MEDIASUBTYPE_YVYU) out.insert(out.end(), {p[0], p[2], p[0], p[1]});
      for (int k = 0; k < 2 && rgb; ++k) {
        const auto b = static_cast<BYTE>(c[2]), g = static_cast<BYTE>(c[1]),
                   red = static_cast<BYTE>(c[0]);
        if (subtype == MEDIASUBTYPE_RGB24) out.insert(out.end(), {b, g, red});
        if (subtype == MEDIASUBTYPE_RGB32) out.insert(out.end(), {b, g, red, 0});
        WORD packed = 0;
        if (subtype == MEDIASUBTYPE_RGB565)
          packed = static_cast<WORD>(((red >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        if (subtype == MEDIASUBTYPE_RGB555)
          packed = static_cast<WORD>(((red >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        // The packed word is stored low byte first.
        if (subtype == MEDIASUBTYPE_RGB565 || subtype == MEDIASUBTYPE_RGB555)
          out.insert(out.end(), {static_cast<BYTE>(packed & 0xFF), static_cast<BYTE>(packed >> 8)});
      }
    }
  }
  return out;
}

// Each case gets a fresh writer and writes five identical key-frame pictures 40 ms apart, and all
// five must decode. A top-half mean near `top` shows the row order was kept. A whole-picture mean
// near the midpoint shows the colours were kept: red (220+40)/2 = 130.
TEST(WriterPictureTest, EveryInputKindKeepsItsColoursAndItsRowOrder) {
  struct Case {
    const char* name;
    GUID subtype;
    WORD bits;
    LONG height;
  };
  const Case cases[] = {
      {"IYUV", MEDIASUBTYPE_IYUV, 12, 120},
      {"YV12", MEDIASUBTYPE_YV12, 12, 120},
      {"YVU9", MEDIASUBTYPE_YVU9, 9, 120},
      {"YUY2", MEDIASUBTYPE_YUY2, 16, 120},
      {"UYVY", MEDIASUBTYPE_UYVY, 16, 120},
      {"YVYU", MEDIASUBTYPE_YVYU, 16, 120},
      {"RGB32", MEDIASUBTYPE_RGB32, 32, 120},
      {"RGB24", MEDIASUBTYPE_RGB24, 24, 120},
      {"RGB24 top-down", MEDIASUBTYPE_RGB24, 24, -120},
      {"RGB565", MEDIASUBTYPE_RGB565, 16, 120},
      {"RGB555", MEDIASUBTYPE_RGB555, 16, 120},
  };
  // The colours differ in red and blue, so a flipped picture would put blue on top and fail the
  // top-half check.
  const Rgb top{220, 40, 40}, bottom{40, 40, 220};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    t.Make();
    ASSERT_EQ(t.SetInput(0, c.subtype,
                         [&](WM_MEDIA_TYPE* mt) {
                           auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
                           vih->bmiHeader.biWidth = 160;
                           vih->bmiHeader.biHeight = c.height;
                           // The width drops from 640 to 160, and the bit count must match the
                           // case's layout.
                           vih->bmiHeader.biBitCount = c.bits;
                         }),
              S_OK);
    ASSERT_EQ(t.SetPcm(), S_OK);
    const std::wstring file = t.File(std::string(c.name) + ".wmv");
    ASSERT_EQ(t.writer_->SetOutputFilename(file.c_str()), S_OK);
    ASSERT_EQ(t.writer_->BeginWriting(), S_OK);
    const auto picture = Picture(c.subtype, 160, c.height, top, bottom);
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(t.Write(0, i * 400000LL, picture, WM_SF_CLEANPOINT), S_OK);
    ASSERT_EQ(t.writer_->EndWriting(), S_OK);
    const auto r = wmftest::ReadFile(win32::ToPath(file));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.frames, 5);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(r.firstTopMean[k], top[k], 20) << k;
      EXPECT_NEAR(r.firstMean[k], (top[k] + bottom[k]) / 2, 20) << k;
    }
  }
}

// The title's length covers only 8 characters, so only "DEZ Edod" is stored. The description's
// length counts every wchar_t unit, so the whole text survives and reads back in UTF-8.
TEST_F(WriterTest, TextAttributesKeepExactlyTheGivenLength) {
  ASSERT_EQ(SetInput(0, MEDIASUBTYPE_RGB24, [](WM_MEDIA_TYPE*) {}), S_OK);
  ASSERT_EQ(SetPcm(), S_OK);
  Held<IWMHeaderInfo> header;
  ASSERT_EQ(writer_->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&header)), S_OK);
  const std::wstring title = L"DEZ Edod and more";
  // size() counts wchar_t units whether the emoji takes one unit or a surrogate pair, so the byte
  // length covers the whole text either way.
  const std::wstring description = L"歌 @_@ \U0001F3A4";
  ASSERT_EQ(header->SetAttribute(0, L"Title", WMT_TYPE_STRING,
                                 reinterpret_cast<const BYTE*>(title.c_str()),
                                 static_cast<WORD>(8 * sizeof(wchar_t))),
            S_OK);
  ASSERT_EQ(header->SetAttribute(0, L"Description", WMT_TYPE_STRING,
                                 reinterpret_cast<const BYTE*>(description.c_str()),
                                 static_cast<WORD>(description.size() * sizeof(wchar_t))),
            S_OK);
  EXPECT_EQ(header->SetAttribute(2, L"Title", WMT_TYPE_STRING,
                                 reinterpret_cast<const BYTE*>(title.c_str()), 4),
            E_INVALIDARG);
  ASSERT_EQ(writer_->SetOutputFilename(File("tags.wmv").c_str()), S_OK);
  ASSERT_EQ(writer_->BeginWriting(), S_OK);
  // No samples are written; the file still carries its header attributes.
  ASSERT_EQ(writer_->EndWriting(), S_OK);
  const auto r = wmftest::ReadFile(dir_ / "tags.wmv");
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.title, "DEZ Edod");
  EXPECT_EQ(r.comment, "歌 @_@ \xF0\x9F\x8E\xA4");
}

// BeginWriting needs both inputs set and a file name. Before a start, an empty name, a Write and
// an EndWriting are each refused.
TEST_F(WriterTest, CallsOutOfOrderAndBadSamplesAreRefusedWithoutLosingTheFile) {
  const std::vector<BYTE> frame(640 * 480 * 3, 0x80);
  EXPECT_EQ(writer_->BeginWriting(), NS_E_INVALID_REQUEST);  // inputs not set
  ASSERT_EQ(SetInput(0, MEDIASUBTYPE_RGB24, [](WM_MEDIA_TYPE*) {}), S_OK);
  ASSERT_EQ(SetPcm(), S_OK);
  EXPECT_EQ(writer_->BeginWriting(), NS_E_INVALID_REQUEST);  // no file name
  EXPECT_EQ(writer_->SetOutputFilename(L""), E_INVALIDARG);
  EXPECT_EQ(Write(0, 0, frame), NS_E_INVALID_REQUEST);
  EXPECT_EQ(writer_->EndWriting(), NS_E_INVALID_REQUEST);

  // A folder that does not exist fails the start; a good name afterwards works.
  ASSERT_EQ(writer_->SetOutputFilename(File("missing/x.wmv").c_str()), S_OK);
  // A failed start leaves the writer able to start again under another name.
  EXPECT_TRUE(FAILED(writer_->BeginWriting()));
  ASSERT_EQ(writer_->SetOutputFilename(File("ok.wmv").c_str()), S_OK);
  ASSERT_EQ(writer_->BeginWriting(), S_OK);
  EXPECT_EQ(writer_->BeginWriting(), NS_E_INVALID_REQUEST);
  EXPECT_EQ(Write(0, 0, frame), S_OK);
  // 100 bytes is shorter than a 640x480 RGB24 picture of 921600 bytes. The sample is refused and
  // not stored, so two pictures read back.
  EXPECT_EQ(Write(0, 400000, std::vector<BYTE>(100)), E_INVALIDARG);  // shorter than a picture
  EXPECT_EQ(Write(0, 800000, frame, WM_SF_DISCONTINUITY), S_OK);
  // 44100*4/10 = 17640 bytes, which is 0.1 s of 16-bit stereo.
  EXPECT_EQ(Write(1, 0, std::vector<BYTE>(44100 * 4 / 10)), S_OK);
  EXPECT_EQ(Write(2, 0, frame), NS_E_INVALID_INPUT_NUMBER);
  ASSERT_EQ(writer_->EndWriting(), S_OK);
  const auto r = wmftest::ReadFile(dir_ / "ok.wmv");
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.frames, 2);
  EXPECT_EQ(r.audioCodec, "wmav2");
}

// The second half second is written at 2 s (20000000 in 100 ns units). With the discontinuity flag
// the sound resumes at 2 s, so the file lasts 2.5 s; without it the sound follows on at 0.5 s,
// giving 1.0 s.
TEST(WriterSoundTest, ADiscontinuityResumesTheSoundAtItsOwnTime) {
  struct Case {
    DWORD flags;
    double seconds;
  };
  // 44100*4/2 = 88200 bytes.
  const std::vector<BYTE> half(44100 * 4 / 2);  // 0.5 s of 44100 Hz stereo
  for (const Case& c : {Case{WM_SF_DISCONTINUITY, 2.5}, Case{0, 1.0}}) {
    SCOPED_TRACE(c.flags);
    Rig t;
    t.Make();
    ASSERT_EQ(t.SetInput(0, MEDIASUBTYPE_RGB24, [](WM_MEDIA_TYPE*) {}), S_OK);
    ASSERT_EQ(t.SetPcm(), S_OK);
    const std::wstring file = t.File("gap.wmv");
    ASSERT_EQ(t.writer_->SetOutputFilename(file.c_str()), S_OK);
    ASSERT_EQ(t.writer_->BeginWriting(), S_OK);
    ASSERT_EQ(t.Write(0, 0, std::vector<BYTE>(640 * 480 * 3)), S_OK);
    ASSERT_EQ(t.Write(1, 0, half), S_OK);
    ASSERT_EQ(t.Write(1, 20000000, half, c.flags), S_OK);
    ASSERT_EQ(t.writer_->EndWriting(), S_OK);
    const auto r = wmftest::ReadFile(win32::ToPath(file));
    ASSERT_TRUE(r.opened);
    EXPECT_NEAR(r.seconds, c.seconds, 0.15);
  }
}

}  // namespace
