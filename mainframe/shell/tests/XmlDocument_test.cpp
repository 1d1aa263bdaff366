/*
 * Tests CXmlDocument, which parses wide text into an element index and keeps a current position
 * moved by ResetPos, FindElem, IntoElem and OutOfElem. Attributes are read decoded and edited
 * through SetAttrib and AddElem. Parse problems are logged as XML-like markers in GetResult while
 * the elements found stay reachable, and GetDoc returns the text unchanged until it is edited. The
 * edit tests check that the index stays in step with the edited text by walking it and by parsing
 * the text again.
 */
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A layout shaped like the program's window layouts: declaration, comment, nesting, both
// quote styles, empty and non-empty elements, Chinese text.
const wchar_t kLayout[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    L"<!-- main window -->\r\n"
    L"<Window size=\"900,600\" caption=\"0,0,0,30\">\r\n"
    L"  <Font name=\"宋体\" size=\"12\" default=\"true\" />\r\n"
    L"  <VerticalLayout name='whole' bkimage='file=&apos;bg.png&apos;'>\r\n"
    L"    <Button name=\"btnOk\" text=\"确定\"/>\r\n"
    L"    <Label name=\"title\" text=\"a &amp; b\">caption</Label>\r\n"
    L"  </VerticalLayout>\r\n"
    L"  <Button name=\"btnClose\"/>\r\n"
    L"</Window>\r\n";

// Every element's tag and "name" attribute, depth first, through the navigation calls.
std::vector<std::wstring> Walk(CXmlDocument& doc) {
  std::vector<std::wstring> out;
  // The generic lambda takes itself to recurse; each level scans siblings with FindElem, goes down
  // with IntoElem, and OutOfElem goes back to the parent so the next FindElem continues after that
  // child. Each entry is the name and text attributes joined by "|".
  auto walk = [&](auto&& self) -> void {
    while (doc.FindElem()) {
      out.push_back(doc.GetAttrib(L"name") + L"|" + doc.GetAttrib(L"text"));
      doc.IntoElem();
      self(self);
      doc.OutOfElem();
    }
  };
  // Resetting before and after makes every walk start at the top and leaves no current element.
  doc.ResetPos();
  walk(walk);
  doc.ResetPos();
  return out;
}

TEST(XmlDocumentTest, FindsElementsByExactWholeTagName) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.SetDoc(L"<Window><A/></Window>"));
  // Matching is exact and case-sensitive: neither a prefix nor a different case finds Window.
  EXPECT_FALSE(doc.FindElem(L"Win"));
  EXPECT_FALSE(doc.FindElem(L"window"));
  ASSERT_TRUE(doc.FindElem(L"Window"));
  ASSERT_TRUE(doc.IntoElem());
  EXPECT_FALSE(doc.FindElem(L"a"));
  EXPECT_TRUE(doc.FindElem(L"A"));
  EXPECT_FALSE(doc.FindElem(L"A"));  // searching goes on after the current element
  EXPECT_TRUE(doc.OutOfElem());
  // At the top level there is no parent to step out to.
  EXPECT_FALSE(doc.OutOfElem());
  // Stepping out leaves Window current, and the search goes on after it, so a second search fails
  // until ResetPos.
  EXPECT_FALSE(doc.FindElem(L"Window"));
  doc.ResetPos();
  EXPECT_TRUE(doc.FindElem(L"Window"));
}

TEST(XmlDocumentTest, WalksALayoutInDocumentOrder) {
  CXmlDocument doc(kLayout);
  EXPECT_TRUE(doc.IsWellFormed());
  EXPECT_EQ(doc.GetResult(), L"");
  // Window has neither attribute, so it gives "|"; "&amp;" in the Label's text decodes to "&".
  std::vector<std::wstring> expected = {L"|",          L"宋体|",       L"whole|",
                                        L"btnOk|确定", L"title|a & b", L"btnClose|"};
  EXPECT_EQ(Walk(doc), expected);
  EXPECT_EQ(doc.GetDoc(), kLayout);
}

TEST(XmlDocumentTest, ProblemsAreRecordedAndElementsStayReachable) {
  // The names list what Walk still reaches. For example, in the lost-end-tag case B follows A,
  // CDATA and processing-instruction contents are not parsed as elements, a "]" inside a DOCTYPE
  // comment does not end the internal subset, and "&e;" is left as written.
  struct Case {
    const wchar_t* text;
    bool wellFormed;
    const wchar_t* problem;  // expected in the result log
    std::vector<std::wstring> names;
  } cases[] = {
      {L"", false, L"<no_root_element/>", {}},
      {L"just text", false, L"<no_root_element/>", {}},
      {L"<A name='1'/><B name='2'/>", false, L"<root_has_sibling", {L"1|", L"2|"}},
      {L"<W><A name='a'></X></A><B name='b'/></W>",
       false,
       L"<lone_end_tag tagname=\"X\"",
       {L"|", L"a|", L"b|"}},
      // A lost end tag: A shrinks to its start tag and B moves up to follow it.
      {L"<W><A name='a'><B name='b'/></W>",
       false,
       L"<unended_start_tag tagname=\"A\"",
       {L"|", L"a|", L"b|"}},
      {L"<W><A name='a'>", false, L"<unended_start_tag tagname=\"W\"", {L"|", L"a|"}},
      {L"<W><A name='a' <B name='b'/></W>",
       false,
       L"<unterminated_tag_syntax type=\"start_tag\"",
       {L"|", L"b|"}},
      {L"<W name=\"x></W>", false, L"<unterminated_tag_syntax type=\"start_tag\"", {}},
      {L"<W><!-- never closed <A/></W>",
       false,
       L"<unterminated_tag_syntax type=\"comment\"",
       {L"|"}},
      {L"<W></W", false, L"<unterminated_tag_syntax type=\"end_tag\"", {L"|"}},
      {L"<W>1 < 2</W>", false, L"<first_tag_syntax", {L"|"}},
      {L"<W><!ELEMENT></W>", false, L"<exclamation_tag_syntax", {L"|"}},
      {L"<!DOCTYPEW><W/>", false, L"<doctype_tag_syntax", {L"|"}},
      {L"<W><![CDATA[<A name='no'/>]]><?pi <B/> ?></W>", true, L"", {L"|"}},
      {L"<!DOCTYPE W [<!ENTITY e \"<A/>\"> <!-- ] > -->]>\n<W name='&e;'/>", true, L"", {L"&e;|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::wstring(c.text)));
    CXmlDocument doc;
    // SetDoc's return value and IsWellFormed must agree for every case.
    EXPECT_EQ(doc.SetDoc(c.text), c.wellFormed);
    EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
    // An empty expected problem means the log must be empty.
    if (*c.problem) {
      EXPECT_NE(doc.GetResult().find(c.problem), std::wstring::npos) << doc.GetResult();
    } else {
      EXPECT_EQ(doc.GetResult(), L"");
    }
    EXPECT_EQ(Walk(doc), c.names);
    EXPECT_EQ(doc.GetDoc(), c.text);
  }
  // Null text gives a document that is not well-formed and has no elements.
  CXmlDocument none(nullptr);
  EXPECT_FALSE(none.IsWellFormed());
  EXPECT_FALSE(none.FindElem());
}

// Each of the 200 stray end tags would add a log entry; the bounds show the log grows past 999
// characters and then stops within about one entry, instead of holding all 200.
TEST(XmlDocumentTest, ResultLogStopsGrowingPastItsLimit) {
  std::wstring text = L"<W>";
  for (int i = 0; i < 200; ++i) {
    text += L"</stray>";
  }
  text += L"</W>";
  CXmlDocument doc(text.c_str());
  EXPECT_FALSE(doc.IsWellFormed());
  EXPECT_GT(doc.GetResult().size(), 999u);
  EXPECT_LT(doc.GetResult().size(), 1100u);
}

// Named, decimal and hex references decode, including one above U+FFFF; "&bogus;", a surrogate,
// "&#0;", a bare "&" and "&amp" with no semicolon stay as written.
TEST(XmlDocumentTest, AttributeValuesAreDecoded) {
  CXmlDocument doc(
      L"<W a=\"&lt;&amp;&gt;&quot;&apos;\" b='&#65;&#x4E2D;&#x1F3B5;' "
      L"c=\"&bogus; &#xD800; &#0; & x &amp\" d=plain e = 'spaced' flag name2=\"n2\" name=\"n\"/>");
  ASSERT_TRUE(doc.FindElem(L"W"));
  EXPECT_EQ(doc.GetAttrib(L"a"), L"<&>\"'");
  EXPECT_EQ(doc.GetAttrib(L"b"), L"A中\U0001F3B5");
  EXPECT_EQ(doc.GetAttrib(L"c"), L"&bogus; &#xD800; &#0; & x &amp");
  EXPECT_EQ(doc.GetAttrib(L"d"), L"plain");
  EXPECT_EQ(doc.GetAttrib(L"e"), L"spaced");
  EXPECT_EQ(doc.GetAttrib(L"name"), L"n");
  // Names must match whole: "nam" does not match name, name2 does not satisfy name, and a
  // valueless flag reads as empty, the same as a missing attribute.
  EXPECT_EQ(doc.GetAttrib(L"nam"), L"");
  EXPECT_EQ(doc.GetAttrib(L"flag"), L"");
  EXPECT_EQ(doc.GetAttrib(L"missing"), L"");
  // GetAttribAt reads by element position instead of the current element: position 1 reaches W,
  // the only element, and 2 reaches none.
  EXPECT_EQ(doc.GetAttribAt(1, L"d"), L"plain");
  EXPECT_EQ(doc.GetAttribAt(2, L"d"), L"");
  doc.ResetPos();
  // After ResetPos there is no current element, so GetAttrib reads nothing.
  EXPECT_EQ(doc.GetAttrib(L"d"), L"");
}

TEST(XmlDocumentTest, SetAttribEditsOnlyThatAttributeAndKeepsTheIndexRight) {
  CXmlDocument doc(kLayout);
  ASSERT_TRUE(doc.FindElem(L"Window"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(L"VerticalLayout"));
  // Single-quoted value: replaced together with its quotes.
  EXPECT_TRUE(doc.SetAttrib(L"bkimage", L"file='skin 2/bg.png' corner=\"4\" & <more>"));
  EXPECT_EQ(doc.GetAttrib(L"bkimage"), L"file='skin 2/bg.png' corner=\"4\" & <more>");
  // A new attribute goes before the end of the start tag.
  EXPECT_TRUE(doc.SetAttrib(L"bkcolor", L"#FF00FF00"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(L"Button"));
  EXPECT_TRUE(doc.SetAttrib(L"hotimage", L"h.png"));  // before "/>"
  ASSERT_TRUE(doc.FindElem(L"Label"));
  EXPECT_EQ(doc.GetAttrib(L"text"), L"a & b");
  // An empty value keeps the attribute, written as text="".
  EXPECT_TRUE(doc.SetAttrib(L"text", L""));
  doc.ResetPos();
  EXPECT_FALSE(doc.SetAttrib(L"x", L"1"));  // no current element

  std::wstring expected = kLayout;
  // The expected text is built by editing kLayout one piece at a time; an ASSERT inside the lambda
  // only leaves the lambda.
  auto replace = [&](const std::wstring& from, const std::wstring& to) {
    std::size_t at = expected.find(from);
    ASSERT_NE(at, std::wstring::npos) << testing::PrintToString(from);
    expected.replace(at, from.size(), to);
  };
  // The rewritten value is double-quoted, with apostrophes, quotes, "&", "<" and ">" escaped, and
  // the new bkcolor goes just before ">".
  replace(L"bkimage='file=&apos;bg.png&apos;'>",
          L"bkimage=\"file=&apos;skin 2/bg.png&apos; corner=&quot;4&quot; &amp; &lt;more&gt;\""
          L" bkcolor=\"#FF00FF00\">");
  replace(L"text=\"确定\"/>", L"text=\"确定\" hotimage=\"h.png\"/>");
  replace(L"text=\"a &amp; b\">", L"text=\"\">");
  EXPECT_EQ(doc.GetDoc(), expected);

  // The edited index reads what a fresh parse of the edited text reads.
  std::vector<std::wstring> walked = Walk(doc);
  // Positions two and five still read VerticalLayout and the last Button after the edits moved
  // text around them.
  EXPECT_EQ(walked[2], L"whole|");
  EXPECT_EQ(walked[5], L"btnClose|");
  CXmlDocument fresh(doc.GetDoc().c_str());
  EXPECT_TRUE(fresh.IsWellFormed());
  EXPECT_EQ(Walk(fresh), walked);
  // Window's caption, written before every edit, still reads correctly.
  ASSERT_TRUE(doc.FindElem(L"Window"));
  EXPECT_EQ(doc.GetAttrib(L"caption"), L"0,0,0,30");
}

TEST(XmlDocumentTest, SetAttribOnUnquotedOrValuelessAttributes) {
  CXmlDocument doc(L"<W a=1 flag><X/></W>");
  ASSERT_TRUE(doc.FindElem(L"W"));
  // An unquoted value gains quotes, and a valueless attribute gains "=" and a quoted value.
  EXPECT_TRUE(doc.SetAttrib(L"a", L"two words"));
  EXPECT_TRUE(doc.SetAttrib(L"flag", L"on"));
  EXPECT_EQ(doc.GetDoc(), L"<W a=\"two words\" flag=\"on\"><X/></W>");
  EXPECT_TRUE(doc.IntoElem());
  EXPECT_TRUE(doc.FindElem(L"X"));
  // An apostrophe value is written as &apos;.
  EXPECT_TRUE(doc.SetAttrib(L"b", L"'"));
  EXPECT_EQ(doc.GetDoc(), L"<W a=\"two words\" flag=\"on\"><X b=\"&apos;\"/></W>");
  EXPECT_TRUE(doc.IsWellFormed());
}

// An empty unquoted value must not swallow the attribute written after it.
TEST(XmlDocumentTest, SetAttribAfterAnEmptyUnquotedValueKeepsBoth) {
  struct Case {
    const wchar_t* doc;
    const wchar_t* expected;
  } cases[] = {
      {L"<u m=/>", L"<u m=\"\" x=\"歌 1\"/>"},
      {L"<u m= />", L"<u m= \"\" x=\"歌 1\"/>"},
      {L"<u m=></u>", L"<u m=\"\" x=\"歌 1\"></u>"},
  };
  for (const Case& c : cases) {
    CXmlDocument doc(c.doc);
    ASSERT_TRUE(doc.FindElem(L"u")) << c.doc;
    EXPECT_TRUE(doc.SetAttrib(L"x", L"歌 1"));
    EXPECT_EQ(doc.GetDoc(), c.expected);
    EXPECT_EQ(doc.GetAttrib(L"x"), L"歌 1") << c.doc;
    EXPECT_EQ(doc.GetAttrib(L"m"), L"") << c.doc;
    // A fresh parse confirms that the text itself, and not just the edited index, holds x.
    CXmlDocument reread(doc.GetDoc().c_str());
    ASSERT_TRUE(reread.FindElem(L"u"));
    EXPECT_EQ(reread.GetAttrib(L"x"), L"歌 1") << c.doc;
  }
}

TEST(XmlDocumentTest, AddElemInsertsAfterTheCurrentElement) {
  CXmlDocument doc(L"<W><A/><C/></W>");
  ASSERT_TRUE(doc.FindElem(L"W"));
  ASSERT_TRUE(doc.IntoElem());
  ASSERT_TRUE(doc.FindElem(L"A"));
  // AddElem inserts the new element as the next sibling and makes it current, so SetAttrib applies
  // to B; the "<" in its content is written as &lt;.
  ASSERT_TRUE(doc.AddElem(L"B", L"1 < 2"));
  EXPECT_TRUE(doc.SetAttrib(L"k", L"v"));
  // The search goes on after B, so C is still found, and D goes after C.
  EXPECT_TRUE(doc.FindElem(L"C"));
  EXPECT_TRUE(doc.AddElem(L"D"));
  // A tag containing a space is refused.
  EXPECT_FALSE(doc.AddElem(L"bad name"));
  EXPECT_EQ(doc.GetDoc(), L"<W><A/><B k=\"v\">1 &lt; 2</B><C/><D/></W>");
  doc.ResetPos();
  doc.FindElem(L"W");
  doc.IntoElem();
  for (const wchar_t* tag : {L"A", L"B", L"C", L"D"}) {  // in this order, each once
    EXPECT_TRUE(doc.FindElem(tag)) << tag;
    // Only B gained the k attribute.
    EXPECT_EQ(doc.GetAttrib(L"k"), tag == std::wstring(L"B") ? L"v" : L"");
  }
  // Nothing follows D.
  EXPECT_FALSE(doc.FindElem());
  EXPECT_TRUE(CXmlDocument(doc.GetDoc().c_str()).IsWellFormed());
}

}  // namespace
