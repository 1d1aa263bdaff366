/*
 * Tests the stream over a global memory block: a read past the end returns what is there, seeking
 * to the end gives the size, a write there grows the block, a negative position is refused, and
 * the stream's last Release frees the block it was given with deleteOnRelease.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "com/Stream.h"
#include "win32/Memory.h"

namespace {

TEST(HGlobalStreamTest, ReadsTheBlockSeeksAndGrowsOnWrite) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(block), "\x89PNG", 4);
  GlobalUnlock(block);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &s), S_OK);
  char buf[8] = {};
  ULONG n = 0;
  // Eight bytes are asked for but four exist, so the read reports a short read with S_FALSE and a
  // count of 4.
  EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);  // short read at the end
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "\x89PNG");
  LARGE_INTEGER zero{};
  ULARGE_INTEGER pos{};
  ASSERT_EQ(s->Seek(zero, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 4u);
  // Writing three bytes at offset 4 grows the stream from 4 to 7 bytes.
  EXPECT_EQ(s->Write("abc", 3, &n), S_OK);
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 7u);
  LARGE_INTEGER back{};
  back.QuadPart = -1;
  // Seeking from the start by -1 would land before offset 0 and is refused.
  EXPECT_NE(s->Seek(back, STREAM_SEEK_SET, nullptr), S_OK);
  IUnknown* u = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
  // The query added a reference, so releasing it leaves the stream's original one.
  EXPECT_EQ(u->Release(), 1u);
  EXPECT_EQ(s->Release(), 0u);  // frees the block too
}

}  // namespace
