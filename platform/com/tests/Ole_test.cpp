// The property frame's pages: made by the registered page classes from the frame's objects.
#include "com/Ole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr CLSID kPage = {0x1F2E3D4C, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kUnknownPage = {0x1F2E3D4C, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 9}};

TEST(PropertyFrame, PagesAreFilledFromTheObjectsAndUnknownPagesLeftOut) {
  std::vector<IUnknown*> seen;
  com::RegisterPropertyPageClass(
      kPage, [&](IUnknown* const* objects, ULONG count, win32::PropertyPage& page) {
        seen.assign(objects, objects + count);
        page.title = L"页";
        page.settings.push_back({L"亮度", 0, 10, 1, 5, 5, false, false, nullptr});
        return true;
      });
  // With a display the frame is shown; it is closed at once.
  std::vector<std::wstring> shownRows;
  win32::SetPropertyFrameWatcher([&](win32::PropertyFrameView& view) {
    for (const auto& row : view.Rows()) shownRows.push_back(row.page + L"/" + row.name);
    view.Close();
  });
  IUnknown* object = reinterpret_cast<IUnknown*>(&seen);  // only handed on, never called
  const CLSID pages[] = {kUnknownPage, kPage};
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, L"Video Capture Filter", 1, &object, 2, pages, 0,
                                   0, nullptr),
            S_OK);
  EXPECT_EQ(seen, std::vector<IUnknown*>{object});
  if (!shownRows.empty()) {
    EXPECT_EQ(shownRows, std::vector<std::wstring>{L"页/亮度"});
  }

  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, L"", 1, nullptr, 1, pages, 0, 0, nullptr),
            E_POINTER);
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, L"", 1, &object, 1, nullptr, 0, 0, nullptr),
            E_POINTER);
  win32::SetPropertyFrameWatcher({});
}

}  // namespace
