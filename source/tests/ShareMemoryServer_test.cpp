/*
 * Tests the frame writer that shares frames through a named file mapping and a named event.
 * ReadView opens the same mapping read-only by name, as a second process would, so each test
 * checks the bytes that reach the block. Every write puts two leading bytes before the frame, so a
 * frame always starts at offset 2. The name tests cover how the object names are packed from
 * bytes. The reader test shows that opening needs both the mapping and the event to exist first.
 */
#include "ShareMemoryServer.h"

#include <gtest/gtest.h>

#include <vector>

#include "SharedFrameBlock.h"
#include "win32/NamedObjects.h"
#include "win32/Sync.h"

namespace {

// The block as another process sees it, mapped read-only.
struct ReadView {
  // If the mapping does not exist, view stays null, and the tests assert on that.
  ReadView() {
    mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, sharedframe::MappingName().c_str());
    if (mapping) view = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  }
  // The view is unmapped before its mapping handle is closed.
  ~ReadView() {
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
  }
  HANDLE mapping = nullptr;
  const BYTE* view = nullptr;
};

}  // namespace

// Each wide unit of a name packs two bytes of the text, the first in the low byte. Ten units hold
// the mapping name; thirteen hold the event name.
TEST(SharedFrameBlock, NamesAreTheBytePairsOfTheTexts) {
  const std::wstring mapping = sharedframe::MappingName();
  ASSERT_EQ(mapping.size(), 10u);
  EXPECT_EQ(mapping[0], static_cast<wchar_t>('L' | ('o' << 8)));
  EXPECT_EQ(mapping[9], static_cast<wchar_t>('r' | ('y' << 8)));
  const std::wstring event = sharedframe::EventName();
  ASSERT_EQ(event.size(), 13u);
  EXPECT_EQ(event[3], static_cast<wchar_t>('\\' | ('c' << 8)));
  // No unit is a plain backslash, because a backslash byte always sits in a pair with another
  // byte.
  for (wchar_t unit : mapping + event) EXPECT_NE(unit, L'\\');
  // An odd length pairs its last byte with zero; a zero unit ends the name.
  EXPECT_EQ(sharedframe::NameFromBytePairs("abc"), std::wstring({L'a' | (L'b' << 8), L'c'}));
  // The second pair is two zero bytes, which makes a zero unit, so the name stops after one unit.
  EXPECT_EQ(sharedframe::NameFromBytePairs(std::string_view("ab\0\0cd", 6)).size(), 1u);
}

TEST(ShareMemoryServer, WritesTheWordThenTheFrame) {
  CShareMemoryServer server;
  ASSERT_TRUE(server.Open());
  // Once open, the capacity is the whole block, header included.
  EXPECT_EQ(server.Capacity(), sharedframe::kBlockSize);
  ReadView reader;
  ASSERT_NE(reader.view, nullptr);

  std::vector<BYTE> frame(sharedframe::kFrameSize);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7 + 1);
  ASSERT_TRUE(server.Write(frame.data(), static_cast<DWORD>(frame.size())));
  // The two leading bytes are zero after a write by a single server.
  EXPECT_EQ(reader.view[0], 0);
  EXPECT_EQ(reader.view[1], 0);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), reader.view + 2));
  // The bytes past the frame stay zero, because a new page-file mapping starts zero-filled.
  for (size_t i = 2 + frame.size(); i < sharedframe::kBlockSize; ++i)
    EXPECT_EQ(reader.view[i], 0) << i;

  // A short write replaces only its own bytes; one that would pass the end writes nothing.
  const BYTE three[3] = {9, 9, 9};
  // A 3-byte write replaces bytes 2 to 4 only; byte 5 still holds frame[3].
  ASSERT_TRUE(server.Write(three, 3));
  EXPECT_EQ(reader.view[2], 9);
  EXPECT_EQ(reader.view[5], frame[3]);
  // kBlockSize - 1 bytes after the 2-byte header would pass the end by one byte, so the write is
  // refused and nothing changes.
  std::vector<BYTE> tooLong(sharedframe::kBlockSize - 1, 5);
  EXPECT_FALSE(server.Write(tooLong.data(), static_cast<DWORD>(tooLong.size())));
  EXPECT_EQ(reader.view[2], 9);
}

// A second Open on the same server keeps its one block. After Close, the capacity is 0 and writes
// fail.
TEST(ShareMemoryServer, OpeningAgainKeepsOneBlock) {
  CShareMemoryServer server;
  ASSERT_TRUE(server.Open());
  ASSERT_TRUE(server.Open());
  ReadView reader;
  ASSERT_NE(reader.view, nullptr);
  const BYTE one = 42;
  ASSERT_TRUE(server.Write(&one, 1));
  EXPECT_EQ(reader.view[2], 42);
  server.Close();
  EXPECT_EQ(server.Capacity(), 0u);
  EXPECT_FALSE(server.Write(&one, 1));
}

// WriteAgain copies only when another server wrote since this one's last write, or when the length
// differs. First writes a, second writes b, and first's WriteAgain of a copies a back. Its next
// WriteAgain of b at the same size sees its own frame still in the block and copies nothing. Size
// - 1 counts as a new frame, so b's byte 2 appears.
TEST(ShareMemoryServer, AFrameWrittenAgainIsCopiedOnlyWhenAnotherServerWroteMeanwhile) {
  CShareMemoryServer first, second;
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  ReadView reader;
  ASSERT_NE(reader.view, nullptr);
  std::vector<BYTE> a(sharedframe::kFrameSize, 1), b(sharedframe::kFrameSize, 2);
  const auto size = static_cast<DWORD>(a.size());
  ASSERT_TRUE(first.Write(a.data(), size));
  ASSERT_TRUE(second.Write(b.data(), size));
  ASSERT_TRUE(first.WriteAgain(a.data(), size));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), reader.view + 2));
  // Its own frame still in the block: nothing is copied (what the caller holds is not read).
  ASSERT_TRUE(first.WriteAgain(b.data(), size));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), reader.view + 2));
  // A different length is another frame.
  ASSERT_TRUE(first.WriteAgain(b.data(), size - 1));
  EXPECT_EQ(reader.view[2], 2);
  first.Close();
  // Once closed, WriteAgain fails as well.
  EXPECT_FALSE(first.WriteAgain(a.data(), size));
}

TEST(ShareMemoryServer, TheTextAsOrdinaryWideNameIsAnotherObject) {
  CShareMemoryServer server;
  ASSERT_TRUE(server.Open());
  // The plain wide form of the name opens no object, while the byte-pair name below does.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local//corvanememory"), nullptr);
  EXPECT_NE(ReadView().view, nullptr);
}

TEST(ShareMemoryServer, ABlockThatCannotBeMappedLeavesNoCapacity) {
  // Someone already holds the name with a block too small for a frame.
  HANDLE squatter = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                       sharedframe::MappingName().c_str());
  // The 16-byte block now owns the name, so the server cannot map a frame-sized view under it.
  ASSERT_NE(squatter, nullptr);
  CShareMemoryServer server;
  EXPECT_FALSE(server.Open());
  EXPECT_FALSE(server.IsOpen());
  EXPECT_EQ(server.Capacity(), 0u);
  const BYTE one = 1;
  EXPECT_FALSE(server.Write(&one, 1));
  // Closing the squatter frees the name for later tests.
  CloseHandle(squatter);
}

// Reader opens only when both the mapping and the event exist. The event is manual-reset, so it
// stays signalled until ResetFrameEvent, and WaitFrame(0) polls without blocking.
TEST(SharedFrameReader, OpensOnlyWhileAWriterHoldsTheBlockAndEvent) {
  sharedframe::Reader reader;
  EXPECT_FALSE(reader.Open());
  CShareMemoryServer server;
  ASSERT_TRUE(server.Open());
  EXPECT_FALSE(reader.Open());  // no event yet
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, sharedframe::EventName().c_str());
  ASSERT_TRUE(reader.Open());
  EXPECT_FALSE(reader.WaitFrame(0));
  SetEvent(event);
  EXPECT_TRUE(reader.WaitFrame(0));
  reader.ResetFrameEvent();
  EXPECT_FALSE(reader.WaitFrame(0));
  CloseHandle(event);
}
