/*
 * Checks CString's clamped searches and slices, and its editing members, using wide and CJK text.
 */
#include <gtest/gtest.h>

#include "mfc/String.h"

namespace {

TEST(CStringTest, SearchAndSlicesStayInsideTheText) {
  const CString s(L"skin/skin.zip");
  EXPECT_EQ(s.Find(L"skin"), 0);
  // The search from 1 skips the leading "skin" and finds the one after the slash at 5.
  EXPECT_EQ(s.Find(L"skin", 1), 5);
  EXPECT_EQ(s.Find(L'q'), -1);
  EXPECT_EQ(s.ReverseFind(L'.'), 9);
  EXPECT_EQ(s.Find(L"zip", 99), -1);
  EXPECT_EQ(s.Left(4), L"skin");
  EXPECT_EQ(s.Right(3), L"zip");
  EXPECT_EQ(s.Mid(5, 4), L"skin");
  EXPECT_EQ(s.Mid(50), L"");
  EXPECT_EQ(s.Left(-1), L"");
  EXPECT_EQ(s.Right(99), s);
}

TEST(CStringTest, EditingMembers) {
  CString s(L"  伴奏 Song  ");
  s.Trim();
  EXPECT_EQ(s, L"伴奏 Song");
  s.MakeUpper();
  EXPECT_EQ(s, L"伴奏 SONG");
  EXPECT_EQ(s.CompareNoCase(L"伴奏 song"), 0);
  EXPECT_LT(s.CompareNoCase(L"伴奏 tong"), 0);
  CString path(L"a\\b\\c");
  EXPECT_EQ(path.Replace(L"\\", L"/"), 2);
  EXPECT_EQ(path, L"a/b/c");
  EXPECT_EQ(path.Replace(L"", L"x"), 0);
  CString f;
  f.Format(L"%s=%ld", L"LastExitTime", static_cast<LONG>(12));
  EXPECT_EQ(f, L"LastExitTime=12");
  // GetBuffer(64) pads with nulls, so cutting at index 4 leaves "Last".
  wchar_t* buf = f.GetBuffer(64);
  buf[4] = 0;
  f.ReleaseBuffer();
  EXPECT_EQ(f.GetLength(), 4);
  CStringA a("Debug");
  a.MakeLower();
  EXPECT_EQ(a, "debug");
}

}  // namespace
