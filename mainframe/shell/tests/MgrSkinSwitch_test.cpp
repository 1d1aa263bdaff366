// The main layout rewritten for a stored skin before the window is built from it.
#include "MgrSkinSwitch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The parts of the main layout the rewrite walks, in their real nesting.
std::wstring Layout(bool withRightOptions = true, bool withSongList1 = true) {
  std::wstring top = withRightOptions ? LR"(<HorizontalLayout name="rightOptions">
        <Button name="btnBack"/><Button name="btnRefresh"/>
        <Option name="opMelody"/><Option name="opMusicLib"/>
        <Option name="opVideoFeature"/><Option name="opVideoSource"/>
      </HorizontalLayout>)"
                                      : L"";
  std::wstring list = withSongList1 ? LR"(<VerticalLayout name="verSongList1" bkimage="x"/>)" : L"";
  return LR"(<?xml version="1.0"?><Window size="1000,700">
  <WholeVerticalLayout name="whole" bkimage="replace_skin\0\bg.png">
    <VerticalLayout name="topPane"><Button name="btnBack" bkimage="decoy"/>)" +
         top +
         LR"(</VerticalLayout>
    <HorizontalLayout name="mainArea"><VerticalLayout name="leftPane"><TabLayout name="tabs">
      <VerticalLayout name="verSongList">)" +
         list +
         LR"(</VerticalLayout>
    </TabLayout></VerticalLayout></HorizontalLayout>
  </WholeVerticalLayout></Window>)";
}

// The attribute of the element named name (the first one with that name below path).
std::wstring AttribOf(CXmlDocument& doc,
                      std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> path,
                      const wchar_t* attrib) {
  doc.ResetPos();
  doc.FindElem(L"Window");
  doc.IntoElem();
  std::size_t i = 0;
  for (const auto& [tag, name] : path) {
    if (!FindElemByName(doc, tag, name)) return L"<missing>";
    if (++i < path.size()) doc.IntoElem();
  }
  return doc.GetAttrib(attrib);
}

TEST(MgrSkinSwitchTest, SkinPicturesAreNamedBySkinNumber) {
  std::wstring bg, panel, strip, list;
  GetReplaceSkinImagePaths(bg, panel, strip, list, 4);
  EXPECT_EQ(bg, LR"(replace_skin\4\bg.png)");
  EXPECT_EQ(panel, LR"(replace_skin\4\bk_videopanel.png)");
  EXPECT_EQ(strip, LR"(replace_skin\4\menu_top.png)");
  EXPECT_EQ(list, LR"(replace_skin\4\bk_songlist.png)");
}

TEST(MgrSkinSwitchTest, RewriteSetsBackgroundsAndStripCutOuts) {
  CXmlDocument doc(Layout().c_str());
  ASSERT_TRUE(ApplySkinToMainWindowXml(doc, 1));
  const auto top = [&](const wchar_t* tag, const wchar_t* name, const wchar_t* attrib) {
    return AttribOf(doc,
                    {{L"WholeVerticalLayout", L"whole"},
                     {L"VerticalLayout", L"topPane"},
                     {L"HorizontalLayout", L"rightOptions"},
                     {tag, name}},
                    attrib);
  };
  struct {
    const wchar_t* tag;
    const wchar_t* name;
    const wchar_t* attrib;
    const wchar_t* source;
  } cases[] = {
      {L"Option", L"opMelody", L"normalimage", L"161,37,197,74"},
      {L"Option", L"opMelody", L"hotimage", L"161,74,197,111"},
      {L"Option", L"opMelody", L"selectedimage", L"161,0,197,37"},
      {L"Option", L"opMelody", L"selectedhotimage", L"161,0,197,37"},
      {L"Option", L"opVideoSource", L"normalimage", L"508,37,580,74"},
      {L"Button", L"btnBack", L"normalimage", L"30,37,50,61"},
      {L"Button", L"btnBack", L"hotimage", L"30,0,50,24"},
      {L"Button", L"btnRefresh", L"pushedimage", L"74,74,96,98"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(top(c.tag, c.name, c.attrib),
              std::wstring(LR"(file='replace_skin\1\menu_top.png' source=')") + c.source + L"'")
        << c.name << " " << c.attrib;
  }
  EXPECT_EQ(AttribOf(doc, {{L"WholeVerticalLayout", L"whole"}}, L"bkimage"),
            LR"(replace_skin\1\bg.png)");
  EXPECT_EQ(AttribOf(doc,
                     {{L"WholeVerticalLayout", L"whole"},
                      {L"HorizontalLayout", L"mainArea"},
                      {L"VerticalLayout", L"leftPane"},
                      {L"TabLayout", L"tabs"},
                      {L"VerticalLayout", L"verSongList"},
                      {L"VerticalLayout", L"verSongList1"}},
                     L"bkimage"),
            LR"(replace_skin\1\bk_songlist.png)");
  // The decoy of the same name outside "rightOptions" is left alone.
  EXPECT_EQ(AttribOf(doc,
                     {{L"WholeVerticalLayout", L"whole"},
                      {L"VerticalLayout", L"topPane"},
                      {L"Button", L"btnBack"}},
                     L"bkimage"),
            L"decoy");
}

TEST(MgrSkinSwitchTest, AMissingBranchFailsButKeepsWhatWasWritten) {
  {
    CXmlDocument doc(Layout(false, true).c_str());
    EXPECT_FALSE(ApplySkinToMainWindowXml(doc, 2));
    EXPECT_NE(doc.GetDoc().find(LR"(replace_skin\2\bk_songlist.png)"), std::wstring::npos)
        << "the song-list branch is still written";
  }
  {
    CXmlDocument doc(Layout(true, false).c_str());
    EXPECT_FALSE(ApplySkinToMainWindowXml(doc, 2));
    EXPECT_NE(doc.GetDoc().find(LR"(replace_skin\2\menu_top.png)"), std::wstring::npos);
  }
  for (const wchar_t* text : {L"<Other/>", L"<Window><VerticalLayout name=\"whole\"/></Window>"}) {
    CXmlDocument doc(text);
    EXPECT_FALSE(ApplySkinToMainWindowXml(doc, 2)) << text;
  }
}

TEST(MgrSkinSwitchTest, FindByNameSearchesTheWholeLevelAgain) {
  CXmlDocument doc(LR"(<r><a name="x"/><a name="y"/><b name="x"/></r>)");
  doc.FindElem(L"r");
  doc.IntoElem();
  EXPECT_TRUE(FindElemByName(doc, L"a", L"y"));
  EXPECT_TRUE(FindElemByName(doc, L"a", L"x")) << "an element before the current one";
  EXPECT_FALSE(FindElemByName(doc, L"a", L"z"));
  EXPECT_TRUE(FindElemByName(doc, L"b", L"x"));
}

}  // namespace
