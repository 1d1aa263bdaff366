// Layouts: built from a resource archive, laid out, and their errors reported.
#include <gtest/gtest.h>

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Debug.h"
#include "win32/Path.h"

using namespace DuiLib;
using duitest::LayoutWindow;

namespace {

// Fixture for every test below; each test builds its layouts with the toolkit's own builder.
class BuilderTest : public duitest::HeadlessTest {};

// The window is 300 by 170 with a 30-pixel caption. The single Font element becomes font index 0.
// The Default element gives every Button that text colour. Custom is not a built-in element, so
// the builder has to ask the callback for it.
const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,170" caption="0,0,0,30" sizebox="4,4,4,4" roundcorner="5,5">
  <Font name="宋体" size="14" bold="true"/>
  <Default name="Button" value="textcolor=&quot;#FF112233&quot;"/>
  <VerticalLayout name="root" bkcolor="#FF0000FF">
    <HorizontalLayout name="titleBar" height="30" bkcolor="#FF00FF00">
      <Label name="Tips" text="提示"/>
      <Button name="xbtn" width="20"/>
    </HorizontalLayout>
    <Container name="body" padding="10,5,10,5">
      <Text name="line" float="true" pos="100,40,300,60" text="中文"/>
    </Container>
    <HorizontalLayout name="buttons" height="40">
      <Custom name="mine"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

class CustomUI : public CControlUI {
 public:
  const wchar_t* GetClass() const override { return L"CustomUI"; }
};

struct Callback : IDialogBuilderCallback {
  // Records each element name the builder could not make itself; built-in names never reach it, as
  // the test below checks.
  std::vector<std::wstring> asked;
  CControlUI* CreateControl(const wchar_t* name) override {
    asked.push_back(name);
    // Any other unknown name gets null back from here.
    return std::wstring(name) == L"Custom" ? new CustomUI : nullptr;
  }
};

TEST_F(BuilderTest, BuildsAWindowFromTheArchiveWithItsSizeFontsDefaultsAndUnknownElements) {
  const auto zip = testsupport::MakeTempDir() / "skin.zip";
  ASSERT_TRUE(duitest::MakeZip(zip, {{"layouts/Box.xml", kLayout}}));
  // With cached true the archive stays open for the resource reads that follow.
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);

  Callback callback;
  // Entry names use either separator and any letter case.
  LayoutWindow w(L"layouts\\BOX.xml", &callback);
  ASSERT_NE(w.Open(), nullptr);
  // On failure the builder's last error is streamed, so the log says why the layout did not build.
  ASSERT_TRUE(w.built) << std::wstring(w.builder.GetLastErrorMessage());
  duitest::Drain();

  RECT rc;
  GetClientRect(w.GetHWND(), &rc);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 170);
  EXPECT_EQ(w.pm.GetCaptionRect().bottom, 30);
  EXPECT_EQ(w.pm.GetSizeBox().left, 4);
  EXPECT_EQ(w.pm.GetRoundCorner().cx, 5);
  // Index 0 is the first Font element of the layout: size 14, bold.
  EXPECT_EQ(w.pm.GetFontInfo(0)->iSize, 14);
  EXPECT_TRUE(w.pm.GetFontInfo(0)->bBold);

  EXPECT_STREQ(w.Find(L"xbtn")->GetClass(), L"ButtonUI");
  // The colour comes from the Default element, not from the button's own attributes.
  EXPECT_EQ(w.Find<CButtonUI>(L"xbtn")->GetTextColor(), 0xFF112233u);
  EXPECT_STREQ(w.Find(L"line")->GetClass(), L"TextUI");
  EXPECT_STREQ(w.Find(L"mine")->GetClass(), L"CustomUI");
  // Only Custom was asked for, and only once.
  EXPECT_EQ(callback.asked, std::vector<std::wstring>{L"Custom"});
  EXPECT_EQ(w.pm.FindControl(L"absent"), nullptr);
  // The first notification recorded is windowinit, sent by the root.
  EXPECT_EQ(w.Seen(true).front(), L"windowinit:root");

  // Layout: fixed heights at the ends, the rest to the body (minus its padding); the
  // floating text sits relative to its parent.
  const RECT body = w.Find(L"body")->GetPos();
  // 30 for the title bar plus the body's top padding of 5 gives 35. The body gets 170 - 30 - 40 -
  // 5 - 5 = 90 rows, so its bottom is 125.
  EXPECT_EQ(body.top, 35);
  EXPECT_EQ(body.bottom, 125);
  EXPECT_EQ(body.left, 10);
  // The body's bottom of 125 plus its bottom padding of 5 gives 130.
  EXPECT_EQ(w.Find(L"buttons")->GetPos().top, 130);
  const RECT line = w.Find(L"line")->GetPos();
  // The float position is added to the body's origin: 10 + 100 = 110 and 35 + 40 = 75.
  EXPECT_EQ(line.left, 110);
  EXPECT_EQ(line.top, 75);
  // The label takes what the 20-wide button leaves: 300 - 20 = 280.
  EXPECT_EQ(w.Find(L"xbtn")->GetPos().left, 280);

  // Painted into the window's surface.
  EXPECT_EQ(duitest::Pixel(w.GetHWND(), 2, 2), 0xFF00FF00u);
  // The body has no background of its own, so the root's blue shows at this point.
  EXPECT_EQ(duitest::Pixel(w.GetHWND(), 2, 100), 0xFF0000FFu);
}

TEST_F(BuilderTest, ASecondManagerSharesTheFirstOnesFontsAndDefaults) {
  CPaintManagerUI parent, child;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(
      L"<Window><Font name=\"宋体\" size=\"17\"/><Font size=\"9\" default=\"true\"/>"
      L"<Default name=\"Label\" value=\"width=&quot;33&quot;\"/><Control/></Window>",
      L"xml", nullptr, &parent);
  ASSERT_NE(root, nullptr);
  // The child has no fonts or defaults of its own yet. Font 0, the default font and the Label
  // default must therefore come from the parent.
  child.UseParentResource(&parent);
  child.AddFontAt(1, L"宋体", 11, false, false, false);
  EXPECT_EQ(child.GetFontInfo(0)->iSize, 17);
  // The child's own font at index 1 is used; the parent has no index 1.
  EXPECT_EQ(child.GetFontInfo(1)->iSize, 11);
  EXPECT_EQ(child.GetDefaultFontInfo()->iSize, 9);
  CControlUI* label = builder.Create(L"<Label/>", L"xml", nullptr, &child);
  ASSERT_NE(label, nullptr);
  // The Label default was declared in the parent's layout, yet it reaches a control built into the
  // child.
  EXPECT_EQ(label->GetFixedWidth(), 33);
  // Neither tree is attached to a window, so the test deletes both.
  delete label;
  delete root;
}

TEST_F(BuilderTest, ReportsWhatIsWrongWithABrokenLayout) {
  CDialogBuilder builder;
  CPaintManagerUI pm;
  // Layout text may start with a byte-order mark or blank lines.
  CControlUI* ok = builder.Create(L"\uFEFF\n  <?xml version=\"1.0\"?><Label text=\"a&#10;b\"/>",
                                  L"xml", nullptr, &pm);
  ASSERT_NE(ok, nullptr);
  // The character reference &#10; becomes a real newline in the text.
  EXPECT_EQ(ok->GetText(), L"a\nb");
  delete ok;

  // The VerticalLayout is never closed, so nothing is built. The error location begins with its
  // line, "1:".
  EXPECT_EQ(builder.Create(L"<Window><VerticalLayout></Window>", L"xml", nullptr, &pm), nullptr);
  EXPECT_FALSE(builder.GetLastErrorMessage().IsEmpty());
  EXPECT_EQ(builder.GetLastErrorLocation().Left(2), L"1:");

  // Text that is not markup is taken as a resource name. A missing resource is reported by that
  // name.
  EXPECT_EQ(builder.Create(L"missing.xml", L"xml", nullptr, &pm), nullptr);
  EXPECT_NE(builder.GetLastErrorMessage().Find(L"missing.xml"), -1);
}

// A layout nested `depth` elements deep, the window element included; its innermost control,
// "inner", is green.
std::wstring NestedLayout(int depth) {
  // The elements are the window, depth - 2 layouts and the control. For example, depth 4 gives
  // Window, two VerticalLayouts and Control.
  std::wstring text = L"<Window size=\"200,150\">";
  for (int i = 2; i < depth; ++i) text += L"<VerticalLayout bkcolor=\"#FF0000FF\">";
  text += L"<Control name=\"inner\" bkcolor=\"#FF00FF00\"/>";
  for (int i = 2; i < depth; ++i) text += L"</VerticalLayout>";
  return text + L"</Window>";
}

// Building, laying out, painting, looking up and destroying each go one call deeper per level:
// a layout nested deeper than the builder takes is refused as a broken one is.
TEST_F(BuilderTest, LayoutsNestedDeeperThanTheBoundAreRefusedAsBrokenOnes) {
  {
    // Exactly the bound is accepted and works all the way down. The point 100,75 is the centre of
    // the 200 by 150 client area.
    LayoutWindow w(NestedLayout(CDialogBuilder::kMaxLayoutDepth));
    ASSERT_NE(w.Open(), nullptr);
    ASSERT_TRUE(w.built) << std::wstring(w.builder.GetLastErrorMessage());
    duitest::Drain();
    CControlUI* inner = w.Find(L"inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(w.pm.FindControl(POINT{100, 75}), inner);
    EXPECT_EQ(duitest::Pixel(w.GetHWND(), 100, 75), 0xFF00FF00u);
  }
  // One past the bound, and a depth far past it, must both fail in the same way.
  for (int depth : {CDialogBuilder::kMaxLayoutDepth + 1, 100000}) {
    std::string traced;
    // Debug output is captured while the window opens. The sink is cleared again before any
    // assertion runs.
    win32::SetDebugOutputSink([&traced](std::string_view text) { traced += text; });
    LayoutWindow w(NestedLayout(depth));
    // The window still opens; only its content is refused.
    ASSERT_NE(w.Open(), nullptr) << depth;
    win32::SetDebugOutputSink({});
    EXPECT_NE(traced.find("layout refused"), std::string::npos) << traced;
    duitest::Drain();
    EXPECT_FALSE(w.built) << depth;
    EXPECT_EQ(w.pm.GetRoot(), nullptr);
    EXPECT_NE(w.builder.GetLastErrorMessage().Find(L"nested deeper than"), -1)
        << std::wstring(w.builder.GetLastErrorMessage());
    EXPECT_FALSE(w.builder.GetLastErrorLocation().IsEmpty());
  }
}

// SetPos is called here before the box has been laid out.
TEST_F(BuilderTest, FloatingControlsPlacedBeforeTheFirstLayoutStayRelativeToTheirParent) {
  LayoutWindow w(
      L"<Window size=\"300,170\"><VerticalLayout><Control height=\"30\"/>"
      L"<Container name=\"box\"/></VerticalLayout></Window>");
  ASSERT_NE(w.Open(), nullptr);
  auto* box = w.Find<CContainerUI>(L"box");
  auto* text = new CTextUI;
  box->Add(text);
  text->SetFloat(true);
  text->SetPos(RECT{30, 40, 120, 60});
  duitest::Drain();
  EXPECT_EQ(text->GetPos().left, 30);
  // The box starts below the 30-high control, so top 40 becomes 70; left stays 30 because the
  // box's left is 0.
  EXPECT_EQ(text->GetPos().top, 70);

  // Once laid out, positions read and written are the window's own.
  RECT pos = text->GetPos();
  OffsetRect(&pos, 5, 5);
  // After layout the position is absolute, so the offset of 5 simply adds: 35 and 75.
  text->SetPos(pos);
  duitest::Drain();
  EXPECT_EQ(text->GetPos().left, 35);
  EXPECT_EQ(text->GetPos().top, 75);
}

TEST_F(BuilderTest, TabLayoutShowsOnlyTheSelectedPage) {
  LayoutWindow w(
      L"<Window size=\"100,100\"><TabLayout name=\"tabs\" selectedid=\"1\">"
      L"<Control name=\"p0\"/><Control name=\"p1\"/><Control name=\"p2\"/>"
      L"</TabLayout></Window>");
  ASSERT_NE(w.Open(100, 100), nullptr);
  auto* tabs = w.Find<CTabLayoutUI>(L"tabs");
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(w.Find(L"p0")->IsVisible());
  EXPECT_TRUE(w.Find(L"p1")->IsVisible());
  // Visibility changes at once, before any layout runs.
  tabs->SelectItem(2);
  EXPECT_FALSE(w.Find(L"p1")->IsVisible());
  EXPECT_TRUE(w.Find(L"p2")->IsVisible());
  duitest::Drain();
  // The selected page fills the tab layout's full width of 100.
  EXPECT_EQ(w.Find(L"p2")->GetPos().right, 100);
}

TEST_F(BuilderTest, TilesWhoseCellAndPaddingAddUpToNothingStillLayOut) {
  // A negative padding that cancels the cell width leaves no width per column.
  LayoutWindow w(
      L"<Window size=\"100,60\"><TileLayout itemsize=\"10,10\" childpadding=\"-10\">"
      L"<Control name=\"t0\"/><Control name=\"t1\"/></TileLayout></Window>");
  // The cell of 10 plus a padding of -10 gives 0 pixels per column. The tiles must still get their
  // item size.
  ASSERT_NE(w.Open(100, 60), nullptr);
  duitest::Drain();
  const RECT t0 = w.Find(L"t0")->GetPos();
  EXPECT_EQ(t0.right - t0.left, 10);
  EXPECT_EQ(t0.bottom - t0.top, 10);
}

}  // namespace
