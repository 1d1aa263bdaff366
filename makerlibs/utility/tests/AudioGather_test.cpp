/*
 * Feeds the process-wide gatherer one of each notice, checks what its snapshot kept, then checks
 * that clearing the gaps and Reset empty it again.
 */
#include "utility/AudioGather.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioGatherTest, KeepsWhatItIsGivenUntilReset) {
  CAudioGather* g = CAudioGather::GetInstance();
  // The instance outlives each test, so it is reset first to drop anything fed to it earlier.
  g->Reset();
  EXPECT_EQ(g, CAudioGather::GetInstance());
  g->OnMusicState(1, 1);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  g->OnMusicFormat(&format, 6881);
  // A null format is not counted, so formats stays at 1.
  g->OnMusicFormat(nullptr, 6881);
  const unsigned char pcm[] = {1, 2, 3, 4};
  g->OnMusicData(pcm, 4, 6881);
  g->OnMusicData(pcm, 2, 6881);
  // A null block and a zero-length block are skipped, so only 4 + 2 = 6 bytes in 2 blocks count,
  // and the last block stays {1, 2}.
  g->OnMusicData(nullptr, 4, 6881);
  g->OnMusicData(pcm, 0, 6881);
  g->OnMusicState(1, 0);
  g->OnMusicProgressUpdate(61000);
  g->SetSongAccompanyTime({{1000, 7000}, {60000, 66000}}, 250);
  g->StopSynthCapture();

  CAudioGather::Record r = g->Snapshot();
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}), r.states);
  EXPECT_TRUE(r.hasFormat);
  EXPECT_EQ(1, r.formats);
  EXPECT_EQ(22050u, DWORD{r.format.nSamplesPerSec});  // a copy: the packed member may be unaligned
  EXPECT_EQ(6, r.dataBytes);
  EXPECT_EQ(2, r.dataBlocks);
  EXPECT_EQ((std::vector<unsigned char>{1, 2}), r.lastBlock);
  EXPECT_EQ(61000, r.progressMs);
  ASSERT_EQ(2u, r.accompany.size());
  EXPECT_EQ(60000, r.accompany[1].start);
  EXPECT_EQ(250, r.accompanyOffset);
  EXPECT_TRUE(r.captureStopped);

  g->SetSongAccompanyTime({}, 0);
  EXPECT_TRUE(g->Snapshot().accompany.empty());
  g->Reset();
  r = g->Snapshot();
  EXPECT_TRUE(r.states.empty());
  EXPECT_EQ(0, r.dataBytes);
  EXPECT_FALSE(r.captureStopped);
}

}  // namespace
