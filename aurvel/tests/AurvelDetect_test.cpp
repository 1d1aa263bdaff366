// The library as an outside caller sees it: loaded by hand, the export found by its mangled name.
#include <dlfcn.h>
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "testsupport/Sandbox.h"
#include "testsupport/SyntheticAudio.h"

namespace {

using DetectFn = int (*)(short*, int, int, int, int, short*, int, int, int, int);

// dlsym looks symbols up by their raw linker name, so the export is found by its mangled form.
// DetectFn must agree with that export's parameters, because the cast of dlsym's result is not
// checked by the language.
constexpr const char* kExportName = "_Z12AurvelDetectPsiiiiS_iiii";

class AurvelDetectTest : public ::testing::Test {
 protected:
  // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here rather
  // than on the first call. RTLD_LOCAL keeps the library's symbols out of later lookups. A failed
  // ASSERT ends SetUp and the test body is skipped.
  void SetUp() override {
    const auto path = testsupport::ProgramDir() / "libAurvel.so";
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    detect_ = reinterpret_cast<DetectFn>(dlsym(module_, kExportName));
    ASSERT_NE(detect_, nullptr);
  }
  void TearDown() override {
    // module_ stays null when dlopen failed, so only a handle that was actually opened is closed.
    if (module_ != nullptr) dlclose(module_);
  }

  // Copies, since the detector overwrites both buffers.
  int Detect(synth::Track reference, int referenceRate, int referenceChannels,
             synth::Track recording, int recordingRate, int recordingChannels) {
    // Both tracks are declared 16-bit and their sizes are the vectors' full lengths. The tracks
    // arrive by value, so the detector's writes land in these copies. The answers seen here are 1
    // for singing, 0 for none, and -1 for rejected input or a stage that cannot work.
    return detect_(reference.data(), static_cast<int>(reference.size()), referenceRate,
                   referenceChannels, 16, recording.data(), static_cast<int>(recording.size()),
                   recordingRate, recordingChannels, 16);
  }

  void* module_ = nullptr;
  DetectFn detect_ = nullptr;
};

}  // namespace

// None of these three names may resolve, so neither the plain name nor the other mangled symbols
// leak out of the library.
TEST_F(AurvelDetectTest, ExportsOnlyTheDetectorUnderItsMangledName) {
  EXPECT_EQ(dlsym(module_, "AurvelDetect"), nullptr);
  EXPECT_EQ(dlsym(module_, "_Z12RunDetectionPsiiiiS_iiii"), nullptr);
  EXPECT_EQ(dlsym(module_, "_ZN18ReferenceSuppressor7processEPsPKsi"), nullptr);
}

TEST_F(AurvelDetectTest, SingingOverTheReferenceIsFound) {
  struct Case {
    const char* what;
    int rate;
    int channels;
    // The delays are 0.1 s at 44.1 kHz, about 21 ms at 48 kHz and 50 ms at 8 kHz, each over 11 s
    // of audio.
    int delay;  // samples by which the reference reaches the recording later
  } cases[] = {
      {"44.1 kHz mono", 44100, 1, 4410},
      {"48 kHz stereo", 48000, 2, 1000},
      {"8 kHz mono", 8000, 1, 400},
  };
  for (const Case& c : cases) {
    const synth::Track reference = synth::Accompaniment(c.rate, 11.0);
    const synth::Track sung =
        synth::Mixed(synth::Delayed(reference, c.delay), synth::Melody(c.rate, 11.0, 2000.0));
    // Both stereo channels carry the same signal, so mixing down changes nothing but the format.
    if (c.channels == 2) {
      EXPECT_EQ(Detect(synth::Stereo(reference, reference), c.rate, 2, synth::Stereo(sung, sung),
                       c.rate, 2),
                1)
          << c.what;
    } else {
      EXPECT_EQ(Detect(reference, c.rate, 1, sung, c.rate, 1), 1) << c.what;
    }
  }
}

TEST_F(AurvelDetectTest, NoSingingWithoutAVoice) {
  const synth::Track reference = synth::Accompaniment(44100, 11.0);
  // 2205 samples is 50 ms at 44.1 kHz. The delayed reference alone must read as no singing, and so
  // must the same recording with added noise.
  const synth::Track played = synth::Delayed(reference, 2205);
  EXPECT_EQ(Detect(reference, 44100, 1, played, 44100, 1), 0);
  const synth::Track noisy = synth::Mixed(played, synth::Noise(played.size(), 2500.0));
  EXPECT_EQ(Detect(reference, 44100, 1, noisy, 44100, 1), 0);
  // The recording may start before the reference, too.
  EXPECT_EQ(Detect(played, 44100, 1, reference, 44100, 1), 0);
}

TEST_F(AurvelDetectTest, TracksOfDifferentFormatsMeetAt8000Hz) {
  const synth::Track accompaniment = synth::Accompaniment(22050, 10.0);
  const synth::Track sung = synth::Mixed(accompaniment, synth::Melody(22050, 10.0, 2000.0));
  // 480000 samples is 10 s at 48 kHz. Each sample holds the nearest earlier 22.05 kHz sample: for
  // i = 48000, 48000 * 22050 / 48000 = 22050, one second into both tracks. The min keeps the final
  // indices inside accompaniment.
  synth::Track reference48(480000);  // the same accompaniment, held at 48 kHz
  for (size_t i = 0; i < reference48.size(); ++i) {
    reference48[i] = accompaniment[std::min(accompaniment.size() - 1, i * 22050 / 48000)];
  }
  // The same reference serves both calls, so only the voice in the recording turns the answer from
  // 0 to 1.
  EXPECT_EQ(Detect(synth::Stereo(reference48, reference48), 48000, 2, sung, 22050, 1), 1);
  EXPECT_EQ(Detect(synth::Stereo(reference48, reference48), 48000, 2, accompaniment, 22050, 1), 0);
}

TEST_F(AurvelDetectTest, RejectedInputs) {
  const int rate = 8000;
  const synth::Track nine = synth::Accompaniment(rate, 9.0);
  const synth::Track ten = synth::Accompaniment(rate, 10.0);
  struct Case {
    const char* what;
    int referenceRate, referenceChannels, referenceBits;
    int recordingRate, recordingChannels, recordingBits;
  } cases[] = {
      {"reference rate 7999", 7999, 1, 16, 8000, 1, 16},
      {"recording rate 7999", 8000, 1, 16, 7999, 1, 16},
      {"reference 8 bits", 8000, 1, 8, 8000, 1, 16},
      {"recording 24 bits", 8000, 1, 16, 8000, 1, 24},
      {"reference 0 channels", 8000, 0, 16, 8000, 1, 16},
      {"recording 6 channels", 8000, 1, 16, 8000, 6, 16},
      {"negative rate", -8000, 1, 16, 8000, 1, 16},
  };
  // Each case breaks exactly one parameter, and both tracks have valid lengths (9 and 10 s at 8000
  // Hz). The -1 therefore comes from that parameter alone.
  for (const Case& c : cases) {
    // The tracks are copied anew for each case because the detector overwrites them.
    synth::Track a = nine, b = ten;
    EXPECT_EQ(detect_(a.data(), static_cast<int>(a.size()), c.referenceRate, c.referenceChannels,
                      c.referenceBits, b.data(), static_cast<int>(b.size()), c.recordingRate,
                      c.recordingChannels, c.recordingBits),
              -1)
        << c.what;
  }
  synth::Track b = ten;
  // 72000 and 80000 are 9 and 10 s at 8000 Hz, valid lengths, so only the null pointer can produce
  // the -1.
  EXPECT_EQ(detect_(nullptr, 72000, 8000, 1, 16, b.data(), 80000, 8000, 1, 16), -1);
  synth::Track a = nine;
  EXPECT_EQ(detect_(a.data(), 72000, 8000, 1, 16, nullptr, 80000, 8000, 1, 16), -1);
}

TEST_F(AurvelDetectTest, DurationsCountInWholeSeconds) {
  const int rate = 8000;
  const synth::Track reference = synth::Accompaniment(rate, 13.0);
  auto firstSeconds = [&](double seconds) {
    return synth::Track(reference.begin(), reference.begin() + static_cast<long>(seconds * rate));
  };
  struct Case {
    double reference, recording;
    bool rejected;
  } cases[] = {
      {9.0, 12.9, false}, {12.9, 9.0, false}, {9.0, 13.0, true},
      {13.0, 9.0, true},  {4.9, 5.5, true},   {9.0, 4.99, true},
  };
  for (const Case& c : cases) {
    const int result =
        Detect(firstSeconds(c.reference), rate, 1,
               synth::Mixed(firstSeconds(c.recording), synth::Melody(rate, 13.0)), rate, 1);
    if (c.rejected) {
      EXPECT_EQ(result, -1) << c.reference << " s against " << c.recording << " s";
    } else {
      EXPECT_EQ(result, 1) << c.reference << " s against " << c.recording << " s";
    }
  }
}

TEST_F(AurvelDetectTest, StagesThatCannotWorkAnswerMinusOne) {
  // Six and five seconds pass the duration checks but are too short to resample.
  const synth::Track six = synth::Accompaniment(44100, 6.0);
  // 264600 samples is 6 s and 220500 is 5 s at 44.1 kHz. Both are under the 8 s that
  // ResampleTo8000 rejects below.
  ASSERT_EQ(six.size(), 264600u);
  EXPECT_EQ(Detect(six, 44100, 1, synth::Track(six.begin(), six.begin() + 220500), 44100, 1), -1);

  // Silence on either side, also when it only adds up to 999.
  const synth::Track music = synth::Accompaniment(8000, 9.0);
  synth::Track almost(music.size(), 0);
  // 999 alternating ±1 values, one every 50 samples, give an absolute sum of 999. That is one
  // below the silence threshold IsSilentTrack uses.
  for (int i = 0; i < 999; ++i) almost[i * 50] = (i % 2) ? 1 : -1;
  EXPECT_EQ(Detect(music, 8000, 1, almost, 8000, 1), -1);
  EXPECT_EQ(Detect(synth::Track(music.size(), 0), 8000, 1, music, 8000, 1), -1);

  // A loop repeating every 5000 samples lines up equally well in many places.
  const synth::Track bar = synth::Noise(5000, 5000.0);
  // 90000 samples is 11.25 s at 8000 Hz, 18 repeats of the 5000-sample bar. The correlation
  // therefore peaks every 5000 lags and no single alignment wins.
  synth::Track looped(90000);
  for (size_t i = 0; i < looped.size(); ++i) looped[i] = bar[i % bar.size()];
  EXPECT_EQ(Detect(looped, 8000, 1, looped, 8000, 1), -1);
}

TEST_F(AurvelDetectTest, ExactlyEightSecondsAt8000HzIsEnough) {
  const synth::Track reference = synth::Accompaniment(8000, 8.0);
  const synth::Track sung =
      synth::Mixed(synth::Delayed(reference, 300), synth::Melody(8000, 8.0, 2000.0));
  // 64000 samples is exactly 8 s at 8000 Hz, the shortest length ResampleTo8000 accepts.
  ASSERT_EQ(sung.size(), 64000u);
  EXPECT_EQ(Detect(reference, 8000, 1, sung, 8000, 1), 1);
}

TEST_F(AurvelDetectTest, LeavesTheHostsFftwAlone) {
  // A host that plans with FFTW before and after a detection keeps its plans and its wisdom.
  const int n = 1024;
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  // FFTW_MEASURE overwrites both arrays while it plans and stores what it measured as wisdom. This
  // is why the input is filled only after planning.
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  ASSERT_NE(plan, nullptr);

  const synth::Track reference = synth::Accompaniment(8000, 9.0);
  // There is no voice in the recording, so the detection answers 0 while it runs between the
  // host's planning and execution.
  EXPECT_EQ(Detect(reference, 8000, 1, synth::Delayed(reference, 100), 8000, 1), 0);

  for (int i = 0; i < n; ++i)
    in[i] = static_cast<float>(std::cos(2 * std::numbers::pi * 8 * i / n));
  fftwf_execute(plan);
  // A unit cosine at bin 8 of 1024 points gives a real output of n / 2 = 512 at bin 8 and zero at
  // the other bins. So the host's plan still computes the right transform.
  EXPECT_NEAR(out[8][0], n / 2.0, 1e-2);
  EXPECT_NEAR(out[3][0], 0.0, 1e-2);

  // What the host measured is still known: planning from wisdom alone succeeds.
  fftwf_plan again = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE | FFTW_WISDOM_ONLY);
  EXPECT_NE(again, nullptr);
  if (again != nullptr) fftwf_destroy_plan(again);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
