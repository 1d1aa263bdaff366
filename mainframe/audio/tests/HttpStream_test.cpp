/*
 * Checks that a stream opened while g_pHttpPlayDownloadThreadMgr is null fails its reads with -1
 * at once instead of waiting. It reports no size, end or data, refuses Restart, and its reference
 * count ends at zero.
 */
#include "HttpStream.h"

#include <gtest/gtest.h>

#include "HttpPlayDownloader.h"

namespace {

TEST(HttpStream, WithoutTheDownloadThreadAStreamFailsAtOnceInsteadOfWaitingForEver) {
  ASSERT_EQ(g_pHttpPlayDownloadThreadMgr, nullptr);
  auto* stream = new CHttpStream(nullptr);
  stream->AddRef();
  EXPECT_EQ(stream->Open(L"http://127.0.0.1:9/song.mp3", L"", L"/tmp/song.mp3"), 0);
  char piece[16];
  EXPECT_EQ(stream->Read(piece, sizeof piece), -1);
  EXPECT_EQ(stream->GetSize(), 0);
  EXPECT_FALSE(stream->IsEnd());
  EXPECT_EQ(stream->GetAvailable(), 0);
  EXPECT_FALSE(stream->Restart(100));
  void* unknown = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_IUnknown, &unknown), S_OK);
  static_cast<IUnknown*>(unknown)->Release();
  EXPECT_EQ(stream->Release(), 0u);
}

}  // namespace
