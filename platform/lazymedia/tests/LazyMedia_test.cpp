// The media and web calls load their libraries on first use and pass every kind of argument
// through.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lazymedia/LoadGate.h"

#include <fftw3.h>
#include <mpg123.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

namespace {

bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + library) != std::string::npos) return true;
  return false;
}

// The child's exit code; -1 when it did not exit by itself.
int ExitCodeOf(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The web requests end when the program exits, after OpenSSL's own clean-up would have run
// had OpenSSL registered it: whatever first uses libcrypto, it is set up without it.
TEST(LazyMedia, LibcryptoLoadsAtItsFirstCallAndKeepsNoExitCleanUp) {
  // The first user: the signature check's digest, or libcurl's set-up (the downloader's first
  // request), whose TLS library asks for OpenSSL's set-up itself.
  for (const bool curlFirst : {false, true}) {
    SCOPED_TRACE(curlFirst ? "libcurl first" : "a digest first");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (Mapped("libcrypto.so")) _exit(10);
      // Runs after any exit handler registered later, OpenSSL's among them; OpenSSL cannot be
      // set up again once cleaned up.
      std::atexit([] { _exit(OPENSSL_init_crypto(0, nullptr) == 1 ? 0 : 11); });
      if (curlFirst && curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) _exit(14);
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int size = 0;
      EVP_MD_CTX* context = EVP_MD_CTX_new();
      const bool done = context != nullptr &&
                        EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                        EVP_DigestUpdate(context, "abc", 3) == 1 &&
                        EVP_DigestFinal_ex(context, digest, &size) == 1;
      EVP_MD_CTX_free(context);
      if (!done || size != 32 || digest[0] != 0xba || digest[31] != 0xad) _exit(12);
      if (!Mapped("libcrypto.so")) _exit(13);
      OPENSSL_init_crypto(0, nullptr);  // what a later user (libssl) asks
      std::exit(0);
    }
    EXPECT_EQ(0, ExitCodeOf(child))
        << "10: mapped before its first call; 11: cleaned up at exit; 12: wrong digest; "
           "13: not loaded; 14: libcurl not set up";
  }
}

enum class Hold { kReleased, kBoundPasses, kHolderAndLoadedLibrary };

// In a fresh child: a worker's first call into libcrypto while this thread holds the network's
// loads. 0 when it behaves, else the code of what went wrong.
int RunHold(Hold hold) {
  if (Mapped("libcrypto.so")) return 10;
  lazymedia::HoldNetworkLoads(hold == Hold::kBoundPasses ? 200 : 600000);
  if (hold == Hold::kHolderAndLoadedLibrary) {
    if (EVP_sha256() == nullptr) return 11;
    if (!Mapped("libcrypto.so")) return 12;
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EVP_MD_CTX_free(EVP_MD_CTX_new());
    done = true;
  });
  while (!done && lazymedia::NetworkLoadsWaiting() == 0) std::this_thread::yield();
  const bool waited = !done;
  if (hold == Hold::kHolderAndLoadedLibrary) {
    lazymedia::ReleaseNetworkLoads();
    worker.join();
    return waited ? 13 : 0;
  }
  if (!waited) {
    worker.join();
    return 14;
  }
  if (Mapped("libcrypto.so")) return 15;
  if (hold == Hold::kReleased) lazymedia::ReleaseNetworkLoads();
  worker.join();
  return Mapped("libcrypto.so") ? 0 : 16;
}

// A window's thread holds them while it starts, so that a web request's thread does not load
// libcurl and libcrypto under the loader's lock meanwhile.
TEST(LazyMedia, HeldNetworkLoadsWaitForTheReleaseOrTheBound) {
  for (const Hold hold : {Hold::kReleased, Hold::kBoundPasses, Hold::kHolderAndLoadedLibrary}) {
    SCOPED_TRACE(static_cast<int>(hold));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunHold(hold));
    EXPECT_EQ(0, ExitCodeOf(child))
        << "10: mapped before; 11/12: the holder did not load at once; 13: a loaded library "
           "was waited for; 14: the worker did not wait; 15: loaded while held; 16: not loaded";
  }
}

TEST(LazyMedia, EachLibraryLoadsAtItsFirstCallAndTheCallsGetTheirArguments) {
  EXPECT_FALSE(Mapped("libswscale.so")) << "nothing loads before its first call";
  EXPECT_FALSE(Mapped("libx264.so"));
  EXPECT_FALSE(Mapped("libavformat.so"));

  // Structures passed in registers, a 64-bit result.
  EXPECT_EQ(av_rescale_q(3, AVRational{1, 1000}, AVRational{1, 90000}), 270);
  EXPECT_EQ(av_rescale_q(-7, AVRational{1, 1000}, AVRational{1, 90000}), -630) << "bound once";

  // Eight arguments and more, some on the stack.
  EXPECT_FALSE(Mapped("libswscale.so"));
  SwsContext* scaler = sws_getContext(640, 480, AV_PIX_FMT_BGR24, 320, 240, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
  ASSERT_NE(scaler, nullptr);
  EXPECT_TRUE(Mapped("libswscale.so"));
  sws_freeContext(scaler);

  EXPECT_NE(avcodec_find_encoder_by_name("aac"), nullptr);
  EXPECT_EQ(avcodec_find_encoder_by_name("no such encoder"), nullptr);

  x264_param_t param{};
  EXPECT_EQ(x264_param_default_preset(&param, "veryfast", "zerolatency"), 0);
  EXPECT_TRUE(Mapped("libx264.so"));
  EXPECT_EQ(param.i_sync_lookahead, 0) << "the tune reached the library";
  EXPECT_LT(x264_param_default_preset(&param, "no such preset", nullptr), 0);

  // The vocal removal's transforms and the effect sounds' decoder.
  EXPECT_FALSE(Mapped("libfftw3.so"));
  double* samples = fftw_alloc_real(8);
  ASSERT_NE(samples, nullptr);
  EXPECT_TRUE(Mapped("libfftw3.so"));
  EXPECT_EQ(fftw_alignment_of(samples), 0) << "a pointer argument, an int result";
  fftw_free(samples);
  EXPECT_FALSE(Mapped("libmpg123.so"));
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  EXPECT_TRUE(Mapped("libmpg123.so"));
  ASSERT_GT(count, 0u);
  EXPECT_EQ(rates[count - 1], 48000);
}

TEST(LazyMedia, LibcurlLoadsAtTheFirstWebCallAndItsListsOfArgumentsArrive) {
  EXPECT_FALSE(Mapped("libcurl.so")) << "nothing loads before its first call";
  char pattern[] = "/tmp/lazy-curl-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path file = std::filesystem::path(pattern) / "page.txt";
  const std::string text = "第一行 the first line\n第二行\n";
  std::ofstream(file, std::ios::binary) << text;

  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  EXPECT_TRUE(Mapped("libcurl.so"));
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  // The options' values come after the variable-argument mark: strings, a function, a pointer,
  // a long and a 64-bit size.
  std::string got;
  const auto write = +[](char* data, size_t size, size_t count, void* to) -> size_t {
    static_cast<std::string*>(to)->append(data, size * count);
    return size * count;
  };
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_URL, ("file://" + file.string()).c_str()), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &got), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L), CURLE_OK);
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(10)),
            CURLE_OK);
  ASSERT_EQ(curl_easy_perform(easy), CURLE_OK);
  EXPECT_EQ(got, text.substr(10)) << "read from the resume offset on";
  curl_off_t size = -1;
  EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
  EXPECT_EQ(size, static_cast<curl_off_t>(text.size() - 10));
  curl_easy_cleanup(easy);
  std::filesystem::remove_all(pattern);
}

}  // namespace
