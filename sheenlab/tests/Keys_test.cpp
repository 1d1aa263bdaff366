/*
 * Checks the cache-key helpers: the texts built for framebuffer and buffer keys, the ELF hashes of
 * those texts, the memo that keeps recently computed keys, and how a shading-language version text
 * becomes the number for a shader header.
 */
#include <gtest/gtest.h>

#include "Buffer.h"
#include "Context.h"
#include "Framebuffer.h"

namespace e {
namespace {

TEST(CacheKeys, TextsAndHashesTellParametersApart) {
  const GPUImageTextureOptions defaults;
  EXPECT_EQ(FramebufferKeyText(640, 480, defaults, false),
            "640-480:9729:9729:33071:33071:6408:6408:5121");
  // Asking for the texture alone changes the text only by its -NOFB tail, and the two buffer kinds
  // differ both in their numbers and in their tail, so no two of these keys share a text.
  EXPECT_EQ(FramebufferKeyText(640, 480, defaults, true),
            "640-480:9729:9729:33071:33071:6408:6408:5121-NOFB");
  EXPECT_EQ(BufferKeyText(1228800, kUploadBuffer), "1228800:35052:35040-UNPBO");
  EXPECT_EQ(BufferKeyText(1228800, kReadBackBuffer), "1228800:35051:35041-PBO");
  // ELF hash values of the texts above, folded top bits included.
  EXPECT_EQ(ElfHash("640-480:9729:9729:33071:33071:6408:6408:5121"), 47822017u);
  // The -NOFB tail alone gives a different hash from the plain framebuffer text.
  EXPECT_EQ(ElfHash("640-480:9729:9729:33071:33071:6408:6408:5121-NOFB"), 204327138u);
  EXPECT_EQ(ElfHash("1228800:35052:35040-UNPBO"), 25005983u);
  EXPECT_EQ(ElfHash(""), 0u);
}

TEST(CacheKeys, RememberedKeysAreTheComputedOnes) {
  GPUImageKeyMemo<int> memo;
  int made = 0;
  auto key = [&](int n) {
    return memo.KeyFor(n, [&] {
      ++made;
      return static_cast<std::uint32_t>(n * 7);
    });
  };
  // A set met before costs nothing; past the remembered few the oldest is computed afresh.
  for (int round = 0; round < 2; ++round)
    for (int n = 0; n < 3; ++n) EXPECT_EQ(key(n), static_cast<std::uint32_t>(n * 7));
  // Six calls over three sets compute only three keys, because the second round is answered from
  // the memo.
  EXPECT_EQ(made, 3);
  for (int n = 0; n < 40; ++n) EXPECT_EQ(key(n), static_cast<std::uint32_t>(n * 7));
  // Sets 0, 1 and 2 are still remembered, so only sets 3 through 39 are computed: 3 + 37 = 40.
  EXPECT_EQ(made, 40);
  EXPECT_EQ(key(39), 273u);
  EXPECT_EQ(key(0), 0u);
  // Set 39 is still held (39 × 7 = 273), but set 0 has been pushed out by the 37 newer sets and is
  // computed again, which makes 41.
  EXPECT_EQ(made, 41);
}

TEST(GlslVersion, HeaderNumberFromVersionTexts) {
  const struct {
    const char* text;
    const char* version;
  } cases[] = {
      {"4.5.0", "450"},
      {"3.3.0 NVIDIA 390", "330"},
      {"4.50", "450"},
      {"1.30", "130"},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", "450"},
      {"3", "300"},
      {"", "200"},
      {"OpenGL ES GLSL", "200"},
  };
  // The leading digit and the first digit after the point form the number, with 0 filling any
  // missing place. So "1.30" gives 130, "4.5 (Compatibility Profile) …" gives 450 and "3" gives
  // 300. A text with no leading digit falls back to 200.
  for (const auto& c : cases) EXPECT_EQ(GlslVersionFromText(c.text), c.version) << c.text;
  // A null text gets the same 200 fallback as text with no digit.
  EXPECT_EQ(GlslVersionFromText(nullptr), "200");
}

}  // namespace
}  // namespace e
