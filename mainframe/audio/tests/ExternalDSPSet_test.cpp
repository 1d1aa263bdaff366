#include "ExternalDSPSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "utility/AudioGather.h"

namespace {

struct Block {
  int rate;
  int channels;
  int formatsAfter;   // announcements the gatherer has seen after the block
  int gatheredBytes;  // the block as 44100 Hz stereo 16-bit
};

// With every stage off the engine gets its block back as it was; the gatherer gets it in its
// own format, announced whenever the music had another.
TEST(ExternalDSPSetTest, BlocksPassToTheGathererInItsFormatAnnouncedWhenConverted) {
  CAudioGather* gather = CAudioGather::GetInstance();
  gather->Reset();
  auto* set = new ExternalDSPSet;
  set->AddRef();
  set->SetGather(gather);
  EXPECT_TRUE(set->Prepare());
  const Block blocks[] = {
      {44100, 2, 0, 1024}, {44100, 1, 1, 2048}, {22050, 2, 2, 2048}, {44100, 2, 2, 1024}};
  std::vector<int16_t> in(512);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i * 3);
  int64_t gathered = 0;
  for (const Block& b : blocks) {
    std::vector<int16_t> out(in.size() * 3, 0);
    int outBytes = static_cast<int>(out.size() * 2);
    EXPECT_TRUE(set->Process(in.data(), 1024, out.data(), &outBytes, b.rate, b.channels, 16, 0));
    EXPECT_EQ(1024, outBytes);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    const CAudioGather::Record r = gather->Snapshot();
    EXPECT_EQ(b.formatsAfter, r.formats) << b.rate << "/" << b.channels;
    EXPECT_EQ(ExternalDSPSet::kGatherTag, r.lastTag);
    EXPECT_NEAR(b.gatheredBytes, static_cast<int>(r.lastBlock.size()), 8);
    gathered += static_cast<int64_t>(r.lastBlock.size());
    if (b.gatheredBytes == 1024) {
      EXPECT_EQ(std::vector<unsigned char>(reinterpret_cast<unsigned char*>(out.data()),
                                           reinterpret_cast<unsigned char*>(out.data()) + 1024),
                r.lastBlock);
    }
  }
  const CAudioGather::Record r = gather->Snapshot();
  EXPECT_EQ(4, r.dataBlocks);
  EXPECT_EQ(gathered, r.dataBytes);
  // An aligned copy: the assertions take references, and the packed format may sit at any byte.
  alignas(4) const WAVEFORMATEX format = r.format;
  EXPECT_EQ(44100u, format.nSamplesPerSec);  // always the gatherer's own format
  EXPECT_EQ(2, format.nChannels);
  EXPECT_EQ(16, format.wBitsPerSample);
  EXPECT_EQ(4, format.nBlockAlign);
  EXPECT_EQ(176400u, format.nAvgBytesPerSec);

  set->SetGather(nullptr);
  int outBytes = 4096;
  std::vector<int16_t> out(2048);
  set->Process(in.data(), 1024, out.data(), &outBytes, 44100, 2, 16, 0);
  EXPECT_EQ(4, gather->Snapshot().dataBlocks);  // no gatherer, no hand-off
  EXPECT_EQ(0u, set->Release());
}

}  // namespace
