/*
 * Builds a flat index of element records over one wide XML text and edits that text in place.
 * Record 0 stands for the document, and the parent, child, next and prev indices link the records
 * into a tree. ParseDoc scans each "<" with a stack of open elements, and every problem it meets
 * goes through Report into a second CXmlDocument used as a log. FindElem, IntoElem and OutOfElem
 * move three cursors over the records. Attributes are never stored: each read rescans the start
 * tag, and each edit splices m_strDoc and then calls ShiftAfter so that every record's offsets
 * still match the text.
 */
#include "XmlDocument.h"

#include <cwchar>

namespace {

// Bits combined with | in ElemPos::nFlags.
enum ElemFlags {
  kFirst = 1,      // first child of its parent
  kEmpty = 2,      // an empty-element tag
  kUnended = 4,    // its end tag was missing
  kIllFormed = 8,  // contains an error (on record 0: the document does)
};

// The m_nNodeType value for a current position that is an element; 0 means there is no current
// node.
constexpr int kNodeElement = 1;
// Report checks this limit before it adds an entry, so the log text can pass 999 characters by one
// entry.
constexpr std::size_t kResultLimit = 999;

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Any code unit from 0x80 up counts as a name start. Digits, "-" and "." do not, so "<1" is not
// read as a tag.
bool IsNameStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':' ||
         c >= 0x80;
}

// This rule is loose: every character except NUL, whitespace and the six delimiters continues a
// name, so "a.b-c" and "a?b" each read as one name.
bool IsNameChar(wchar_t c) {
  return c != 0 && !IsSpace(c) && std::wcschr(L"/><=\"'", c) == nullptr;
}

// compare clamps at the end of the text, so a prefix that runs past the end compares unequal.
// Callers pass the offset of a "<" found in the text, so at is always in range.
bool StartsWith(const std::wstring& text, std::size_t at, std::wstring_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

std::wstring Number(std::size_t n) { return std::to_wstring(n); }

// A numeric character reference body ("#65", "#x41") as a code point; 0 when invalid.
char32_t NumericReference(std::wstring_view body) {
  // A body needs "#" and at least one more character. "#x" alone leaves no digits and yields 0.
  if (body.size() < 2 || body[0] != L'#') {
    return 0;
  }
  bool hex = body[1] == L'x' || body[1] == L'X';
  std::wstring_view digits = body.substr(hex ? 2 : 1);
  // At most 8 digits keeps value within 32 bits before the range check. Example: "#x41" gives
  // 4*16+1 = 65.
  if (digits.empty() || digits.size() > 8) {
    return 0;
  }
  char32_t value = 0;
  for (wchar_t c : digits) {
    int d;
    if (c >= L'0' && c <= L'9') {
      d = c - L'0';
    } else if (hex && c >= L'a' && c <= L'f') {
      d = c - L'a' + 10;
    } else if (hex && c >= L'A' && c <= L'F') {
      d = c - L'A' + 10;
    } else {
      return 0;
    }
    value = value * (hex ? 16 : 10) + d;
  }
  // 0 is also the failure value, so "&#0;" is never decoded. Surrogates and values above 0x10FFFF
  // are refused.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return value;
}

// Wide strings hold whole code points here, so a reference above 0xFFFF stays one character.
std::wstring DecodeValue(std::wstring_view raw) {
  static const struct {
    std::wstring_view name;
    wchar_t ch;
  } kEntities[] = {{L"lt", L'<'}, {L"amp", L'&'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}};
  std::wstring out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == L'&') {
      std::size_t semi = raw.find(L';', i + 1);
      // Since semi - i <= 12, the body is at most 11 characters. That is room for "#x" plus 8 hex
      // digits, and a stray "&" cannot pair with a ";" far away.
      if (semi != std::wstring_view::npos && semi - i <= 12) {
        std::wstring_view body = raw.substr(i + 1, semi - i - 1);
        wchar_t decoded = 0;
        for (const auto& e : kEntities) {
          if (body == e.name) {
            decoded = e.ch;
          }
        }
        // Named entities are tried first and numeric references second.
        if (!decoded) {
          decoded = static_cast<wchar_t>(NumericReference(body));
        }
        // An unknown or invalid reference such as "&foo;" is not decoded. Its "&" is copied by the
        // line below, and the scan goes on after it.
        if (decoded) {
          out += decoded;
          i = semi + 1;
          continue;
        }
      }
    }
    out += raw[i++];
  }
  return out;
}

// Quotes are escaped only in attribute values, where either kind of quote could delimit the value.
// "&", "<" and ">" are escaped everywhere.
std::wstring Escape(std::wstring_view value, bool forAttribute) {
  std::wstring out;
  out.reserve(value.size());
  for (wchar_t c : value) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += forAttribute ? L"&quot;" : L"\"";
        break;
      case L'\'':
        out += forAttribute ? L"&apos;" : L"'";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// One attribute of a start tag, by offsets into the document text.
struct CXmlDocument::Attrib {
  // Half-open ranges [begin, end) into m_strDoc.
  std::size_t nameBegin = 0, nameEnd = 0;
  // False for a bare name such as "checked" with no "=".
  bool hasValue = false;
  std::size_t valueBegin = 0, valueEnd = 0;  // the raw value, without quotes
  wchar_t quote = 0;                         // 0 when unquoted
};

struct CXmlDocument::TagScan {
  // One past the tag name.
  std::size_t nameEnd = 0;
  std::size_t end = 0;  // one past ">"; when the tag never closes: where scanning resumes
  // True when the tag ends with "/>". It is set only when the scan returns true.
  bool empty = false;
  std::vector<Attrib> attribs;
};

// Only record 0 is built, with no parse, so m_aPos[0] exists before any navigation and m_iPosFree
// (1) equals m_aPos.size().
CXmlDocument::CXmlDocument() {
  m_aPos.emplace_back();
  ResetPos();
}

CXmlDocument::CXmlDocument(const wchar_t* text) { SetDoc(text); }

CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::SetDoc(const wchar_t* text) {
  // The old problem log is dropped so that this parse logs from scratch.
  m_strDoc = text ? text : L"";
  m_pResult.reset();
  ParseDoc();
  return IsWellFormed();
}

bool CXmlDocument::SetDocText(const std::wstring& text) { return SetDoc(text.c_str()); }

bool CXmlDocument::IsWellFormed() const {
  // The root is the first top-level element. The document is well formed only if the root has no
  // next sibling and record 0 carries no error flag.
  int root = m_aPos[0].iElemChild;
  return root != 0 && m_aPos[root].iElemNext == 0 && !(m_aPos[0].nFlags & kIllFormed);
}

const std::wstring& CXmlDocument::GetResult() const {
  // A static empty string lets callers receive a reference even when no problem was logged.
  static const std::wstring kNone;
  return m_pResult ? m_pResult->GetDoc() : kNone;
}

void CXmlDocument::ResetPos() {
  m_iPosParent = 0;
  m_iPos = 0;
  m_iPosChild = 0;
  m_nNodeType = 0;
}

void CXmlDocument::ResetMainPos() {
  m_iPos = 0;
  m_iPosChild = 0;
  m_nNodeType = 0;
}

// Returns the index of the new record. A reallocation here can leave any ElemPos reference taken
// earlier dangling, so callers take references only after this call.
int CXmlDocument::NewElem() {
  if (static_cast<std::size_t>(m_iPosFree) >= m_aPos.capacity()) {
    m_aPos.reserve(m_aPos.capacity() + m_aPos.capacity() / 2 + 1);
  }
  m_aPos.emplace_back();
  return m_iPosFree++;
}

// The first child's iElemPrev points to the last child, which makes an append O(1), and a sole
// child points to itself. Example: children 3 and 5, then appending 7 gives 5.next=7, 7.prev=5 and
// 3.prev=7.
void CXmlDocument::AppendChild(int parent, int elem) {
  ElemPos& e = m_aPos[elem];
  e.iElemParent = parent;
  e.iElemNext = 0;
  e.iElemChild = 0;
  int first = m_aPos[parent].iElemChild;
  if (!first) {
    m_aPos[parent].iElemChild = elem;
    e.iElemPrev = elem;
    e.nFlags |= kFirst;
  } else {
    int last = m_aPos[first].iElemPrev;
    m_aPos[last].iElemNext = elem;
    e.iElemPrev = last;
    m_aPos[first].iElemPrev = elem;
  }
}

// The flag on record 0 makes IsWellFormed false, and the flag on enclosing shows where the error
// was. At top level both flags land on record 0.
void CXmlDocument::MarkError(int enclosing) {
  m_aPos[0].nFlags |= kIllFormed;
  m_aPos[enclosing].nFlags |= kIllFormed;
}

// An element whose end tag never came: it shrinks to its start tag and its children move up
// to follow it. It is the last child of its parent while it is still open.
void CXmlDocument::MarkUnended(int elem) {
  ElemPos& e = m_aPos[elem];
  m_aPos[0].nFlags |= kIllFormed;
  e.nFlags |= kUnended;
  // The element now covers only its start tag, so later offset shifts and AddElem treat it as
  // having no content.
  e.nLength = e.nStartTagLen;
  Report(L"unended_start_tag",
         {{L"tagname", std::wstring(TagName(elem))}, {L"offset", Number(e.nStart)}});
  int child = e.iElemChild;
  if (!child) {
    return;
  }
  int parent = e.iElemParent;
  int last = m_aPos[child].iElemPrev;
  for (int c = child; c; c = m_aPos[c].iElemNext) {
    m_aPos[c].iElemParent = parent;
  }
  // The old first child is now a following sibling: it loses kFirst, and its prev points back to
  // elem.
  m_aPos[child].nFlags &= ~kFirst;
  m_aPos[child].iElemPrev = elem;
  e.iElemNext = child;
  e.iElemChild = 0;
  // elem was its parent's last child, so the parent's first child must now point its prev at the
  // last moved child to keep the ring. Example: P holds A and open B, and B holds x and y;
  // afterwards P holds A, B, x, y and A.prev = y.
  m_aPos[m_aPos[parent].iElemChild].iElemPrev = last;
}

// The name is read from the text each time, so it stays correct after edits have shifted nStart.
std::wstring_view CXmlDocument::TagName(int elem) const {
  std::size_t begin = m_aPos[elem].nStart + 1;
  std::size_t end = begin;
  while (end < m_strDoc.size() && IsNameChar(m_strDoc[end])) {
    ++end;
  }
  return std::wstring_view(m_strDoc).substr(begin, end - begin);
}

// Scans the start tag at `from` ("<" then a name start). False when it never closes.
bool CXmlDocument::ScanStartTag(std::size_t from, TagScan& scan) const {
  const std::wstring& d = m_strDoc;
  const std::size_t n = d.size();
  std::size_t j = from + 1;
  while (j < n && IsNameChar(d[j])) {
    ++j;
  }
  scan.nameEnd = j;
  scan.attribs.clear();
  while (true) {
    while (j < n && IsSpace(d[j])) {
      ++j;
    }
    // A "<" outside quotes, or the end of the text, means the tag never closes. end stays on that
    // "<" so that ParseDoc resumes there.
    if (j >= n || d[j] == L'<') {
      scan.end = j;
      return false;
    }
    wchar_t c = d[j];
    if (c == L'>') {
      scan.end = j + 1;
      scan.empty = false;
      return true;
    }
    // A "/" that is not followed by ">" is skipped.
    if (c == L'/') {
      if (j + 1 < n && d[j + 1] == L'>') {
        scan.end = j + 2;
        scan.empty = true;
        return true;
      }
      ++j;
      continue;
    }
    if (c == L'"' || c == L'\'' || c == L'=') {
      // A value without a name: skip it, a quoted one whole.
      std::size_t close = c == L'=' ? j : d.find(c, j + 1);
      if (close == std::wstring::npos) {
        scan.end = n;
        return false;
      }
      j = close + 1;
      continue;
    }
    Attrib a;
    a.nameBegin = j;
    while (j < n && IsNameChar(d[j])) {
      ++j;
    }
    a.nameEnd = j;
    std::size_t k = j;
    while (k < n && IsSpace(d[k])) {
      ++k;
    }
    if (k < n && d[k] == L'=') {
      ++k;
      while (k < n && IsSpace(d[k])) {
        ++k;
      }
      a.hasValue = true;
      // Inside quotes only the matching quote ends the value, so ">" and "<" are allowed there.
      // With no closing quote the whole tag counts as unterminated.
      if (k < n && (d[k] == L'"' || d[k] == L'\'')) {
        a.quote = d[k];
        std::size_t close = d.find(a.quote, k + 1);
        if (close == std::wstring::npos) {
          scan.end = n;
          return false;
        }
        a.valueBegin = k + 1;
        a.valueEnd = close;
        j = close + 1;
      } else {
        a.valueBegin = k;
        while (k < n && !IsSpace(d[k]) && d[k] != L'>' && d[k] != L'<' &&
               !(d[k] == L'/' && k + 1 < n && d[k + 1] == L'>')) {
          ++k;
        }
        a.valueEnd = k;
        j = k;
      }
    }
    scan.attribs.push_back(a);
  }
}

void CXmlDocument::ParseDoc() {
  // Clearing and shrinking frees the old records, and the reserve guesses one element per 64
  // characters.
  m_aPos.clear();
  m_aPos.shrink_to_fit();
  m_aPos.reserve(m_strDoc.size() / 64 + 8);
  m_aPos.emplace_back();
  m_iPosFree = 1;

  const std::wstring& d = m_strDoc;
  const std::size_t n = d.size();
  std::vector<int> open;  // elements whose end tag is pending, innermost last
  auto enclosing = [&] { return open.empty() ? 0 : open.back(); };
  // Marks the innermost open element and the document, then logs the kind with its type, offset
  // and length.
  auto broken = [&](const wchar_t* kind, const wchar_t* type, std::size_t at, std::size_t len) {
    MarkError(enclosing());
    Report(kind, {{L"type", type}, {L"offset", Number(at)}, {L"length", Number(len)}});
  };
  // Skips a node that ends with `terminator`; false (and logged) when it never does.
  auto skipTo = [&](std::size_t& i, std::wstring_view terminator, const wchar_t* type) {
    std::size_t end = d.find(terminator, i);
    if (end == std::wstring::npos) {
      broken(L"unterminated_tag_syntax", type, i, n - i);
      i = n;
      return false;
    }
    i = end + terminator.size();
    return true;
  };

  TagScan scan;
  std::size_t i = 0;
  // Text between tags is not indexed; only markup that starts with "<" is examined.
  while ((i = d.find(L'<', i)) != std::wstring::npos) {
    const std::size_t at = i;
    if (StartsWith(d, at, L"<!--")) {
      i = at + 4;
      skipTo(i, L"-->", L"comment");
    } else if (StartsWith(d, at, L"<![CDATA[")) {
      i = at + 9;
      skipTo(i, L"]]>", L"cdata_section");
    } else if (StartsWith(d, at, L"<!DOCTYPE")) {
      // Declarations, quoted literals and an internal subset are skipped, never expanded.
      std::size_t j = at + 9;
      // "<!DOCTYPEx" is refused, and scanning resumes right after the keyword.
      if (j < n && !IsSpace(d[j])) {
        broken(L"doctype_tag_syntax", L"document_type", at, 9);
        i = j;
        continue;
      }
      // depth counts the "[" and "]" of the internal subset, and ">" closes only at depth 0 or
      // less. Example: <!DOCTYPE a [<!ENTITY e "x>">]> skips the quoted "x>" as a literal and
      // ignores the ENTITY ">" at depth 1, so the final ">" closes the declaration.
      int depth = 0;
      bool closed = false;
      while (j < n && !closed) {
        wchar_t c = d[j];
        if (c == L'"' || c == L'\'') {
          std::size_t close = d.find(c, j + 1);
          j = close == std::wstring::npos ? n : close + 1;
        } else if (depth > 0 && StartsWith(d, j, L"<!--")) {
          std::size_t close = d.find(L"-->", j + 4);
          j = close == std::wstring::npos ? n : close + 3;
        } else {
          depth += c == L'[' ? 1 : c == L']' ? -1 : 0;
          closed = c == L'>' && depth <= 0;
          ++j;
        }
      }
      if (!closed) {
        broken(L"unterminated_tag_syntax", L"document_type", at, n - at);
      } else if (depth < 0) {
        broken(L"doctype_tag_syntax", L"document_type", at, j - at);
      }
      i = j;
    } else if (StartsWith(d, at, L"<!")) {
      broken(L"exclamation_tag_syntax", L"tag", at, 2);
      i = at + 2;
    } else if (StartsWith(d, at, L"<?")) {
      i = at + 2;
      skipTo(i, L"?>", L"processing_instruction");
    } else if (StartsWith(d, at, L"</")) {
      std::size_t j = at + 2;
      while (j < n && IsNameChar(d[j])) {
        ++j;
      }
      std::wstring_view name = std::wstring_view(d).substr(at + 2, j - at - 2);
      // Anything up to ">" is allowed after the name. A "<" or the end of the text first makes the
      // end tag unterminated.
      while (j < n && d[j] != L'>' && d[j] != L'<') {
        ++j;
      }
      if (j >= n || d[j] != L'>') {
        broken(L"unterminated_tag_syntax", L"end_tag", at, j - at);
        i = j;
        continue;
      }
      i = j + 1;
      // The end tag closes the nearest open element with the same name. Example: in <a><b><c></a>,
      // match is 0, so c and then b become unended and a closes.
      int match = static_cast<int>(open.size()) - 1;
      while (match >= 0 && TagName(open[match]) != name) {
        --match;
      }
      // An end tag with no match closes nothing; it is only logged.
      if (match < 0) {
        MarkError(enclosing());
        Report(L"lone_end_tag", {{L"tagname", std::wstring(name)}, {L"offset", Number(at)}});
        continue;
      }
      // These are marked innermost first, because MarkUnended needs its element to be the open
      // last child of its parent.
      while (static_cast<int>(open.size()) - 1 > match) {
        MarkUnended(open.back());
        open.pop_back();
      }
      ElemPos& e = m_aPos[open.back()];
      // The length now runs from the start tag through the end tag.
      e.nLength = static_cast<int>(i) - e.nStart;
      e.nEndTagLen = static_cast<int>(i - at);
      open.pop_back();
    } else if (at + 1 < n && IsNameStart(d[at + 1])) {
      if (!ScanStartTag(at, scan)) {
        broken(L"unterminated_tag_syntax", L"start_tag", at, scan.end - at);
        // Parsing resumes at the "<" that interrupted the tag, or at the end of the text.
        i = scan.end;
        continue;
      }
      int elem = NewElem();
      ElemPos& e = m_aPos[elem];
      e.nStart = static_cast<int>(at);
      e.nStartTagLen = static_cast<int>(scan.end - at);
      e.nLength = e.nStartTagLen;
      if (scan.empty) {
        e.nFlags |= kEmpty;
      }
      AppendChild(enclosing(), elem);
      // Empty-element tags never go on the open stack.
      if (!scan.empty) {
        open.push_back(elem);
      }
      i = scan.end;
    } else {
      // A "<" followed by anything else, such as "< a" or "<1", is logged, and scanning moves on
      // by one character.
      broken(L"first_tag_syntax", L"tag", at, 1);
      i = at + 1;
    }
  }
  // Elements still open at the end become unended, innermost first.
  while (!open.empty()) {
    MarkUnended(open.back());
    open.pop_back();
  }

  int root = m_aPos[0].iElemChild;
  if (!root) {
    Report(L"no_root_element", {});
  } else if (m_aPos[root].iElemNext) {
    int count = 0;
    for (int e = root; e; e = m_aPos[e].iElemNext) {
      ++count;
    }
    int second = m_aPos[root].iElemNext;
    Report(L"root_has_sibling", {{L"tagname", std::wstring(TagName(second))},
                                 {L"offset", Number(m_aPos[second].nStart)},
                                 {L"count", Number(count)}});
  }
  // Navigation starts before the first top-level element.
  ResetPos();
}

bool CXmlDocument::FindElem(std::wstring_view name) {
  // The search continues after the current element, or starts at the parent's first child when
  // there is no current element.
  int elem = m_iPos ? m_aPos[m_iPos].iElemNext : m_aPos[m_iPosParent].iElemChild;
  for (; elem; elem = m_aPos[elem].iElemNext) {
    if (name.empty() || TagName(elem) == name) {
      m_iPos = elem;
      m_iPosChild = 0;
      m_nNodeType = kNodeElement;
      return true;
    }
  }
  return false;
}

bool CXmlDocument::IntoElem() {
  if (!m_iPos || m_nNodeType != kNodeElement) {
    return false;
  }
  m_iPosParent = m_iPos;
  // m_iPosChild is kept by OutOfElem, so going out and back in returns to the same child.
  // Otherwise the position lands before the first child.
  m_iPos = m_iPosChild;
  m_iPosChild = 0;
  m_nNodeType = m_iPos ? kNodeElement : 0;
  return true;
}

bool CXmlDocument::OutOfElem() {
  if (!m_iPosParent) {
    return false;
  }
  // The element left becomes m_iPosChild, and the parent becomes current again.
  m_iPosChild = m_iPos;
  m_iPos = m_iPosParent;
  m_iPosParent = m_aPos[m_iPos].iElemParent;
  m_nNodeType = kNodeElement;
  return true;
}

bool CXmlDocument::FindAttrib(int elem, std::wstring_view name, Attrib& found) const {
  // Record 0 is the document and has no tag, so it is refused along with any index that was never
  // allocated.
  if (elem <= 0 || elem >= m_iPosFree || name.empty()) {
    return false;
  }
  TagScan scan;
  ScanStartTag(m_aPos[elem].nStart, scan);
  // When a name repeats, the first attribute with that name wins.
  for (const Attrib& a : scan.attribs) {
    if (std::wstring_view(m_strDoc).substr(a.nameBegin, a.nameEnd - a.nameBegin) == name) {
      found = a;
      return true;
    }
  }
  return false;
}

// An attribute that is missing and one with an empty value both return an empty string.
std::wstring CXmlDocument::GetAttrib(std::wstring_view name) const {
  return m_nNodeType == kNodeElement ? GetAttribAt(m_iPos, name) : std::wstring();
}

std::wstring CXmlDocument::GetAttribAt(int elem, std::wstring_view name) const {
  Attrib a;
  if (!FindAttrib(elem, name, a) || !a.hasValue) {
    return {};
  }
  return DecodeValue(std::wstring_view(m_strDoc).substr(a.valueBegin, a.valueEnd - a.valueBegin));
}

// After a splice at changeAt: every element that starts later moves, and the element being
// edited (firstAncestor) and all that contain it grow.
void CXmlDocument::ShiftAfter(int changeAt, int diff, int firstAncestor) {
  // Every record is checked, and a record starting exactly at changeAt moves as well.
  for (int e = 1; e < m_iPosFree; ++e) {
    if (m_aPos[e].nStart >= changeAt) {
      m_aPos[e].nStart += diff;
    }
  }
  for (int e = firstAncestor; e; e = m_aPos[e].iElemParent) {
    m_aPos[e].nLength += diff;
  }
}

bool CXmlDocument::SetAttrib(std::wstring_view name, std::wstring_view value, int flags) {
  if (!m_iPos || m_nNodeType != kNodeElement || name.empty()) {
    return false;
  }
  ElemPos& e = m_aPos[m_iPos];
  // The value is always written in double quotes, even where the old value used single quotes.
  std::wstring quoted = L"\"" + Escape(value, true) + L"\"";
  std::size_t from, to;
  std::wstring insert;
  Attrib a;
  if (FindAttrib(m_iPos, name, a)) {
    if (a.hasValue) {
      // A quoted value is replaced together with its quotes; an unquoted one is replaced alone.
      from = a.quote ? a.valueBegin - 1 : a.valueBegin;
      to = a.quote ? a.valueEnd + 1 : a.valueEnd;
      insert = quoted;
    } else {
      from = to = a.nameEnd;
      insert = L"=" + quoted;
    }
  } else {
    std::size_t tagEnd = e.nStart + e.nStartTagLen;
    // A new attribute goes just before "/>" or ">". Example: <a/> with nStart 0 and a start tag of
    // 4 gives from = 2, and inserting x="1" yields <a x="1"/>.
    from = to = (e.nFlags & kEmpty) ? tagEnd - 2 : tagEnd - 1;
    insert = L" " + std::wstring(name) + L"=" + quoted;
    // After an empty unquoted value ("m=") the new attribute would be read as that value.
    const std::size_t start = static_cast<std::size_t>(e.nStart);
    std::size_t before = from;
    while (before > start && IsSpace(m_strDoc[before - 1])) {
      --before;
    }
    if (before > start && m_strDoc[before - 1] == L'=') {
      // Example: <a m=> becomes <a m="" n="1">.
      insert = L"\"\"" + insert;
    }
  }
  m_strDoc.replace(from, to - from, insert);
  int diff = static_cast<int>(insert.size()) - static_cast<int>(to - from);
  e.nStartTagLen += diff;
  // Passing nStart+1 keeps this element's own start fixed while later records move. ShiftAfter
  // grows the lengths of this element and its ancestors, and nStartTagLen is fixed above.
  ShiftAfter(e.nStart + 1, diff, m_iPos);
  return true;
}

bool CXmlDocument::AddElem(std::wstring_view name, std::wstring_view text, int flags) {
  // The name is checked with the parser's own character rules so that the inserted tag reads back
  // under the same name.
  if (name.empty() || !IsNameStart(name[0])) {
    return false;
  }
  for (wchar_t c : name) {
    if (!IsNameChar(c)) {
      return false;
    }
  }
  int parent = m_iPosParent;
  std::size_t at;
  if (m_iPos) {
    at = m_aPos[m_iPos].nStart + m_aPos[m_iPos].nLength;
  } else if (parent == 0) {
    at = m_strDoc.size();
  } else if (m_aPos[parent].nFlags & (kEmpty | kUnended)) {
    return false;
  } else {
    // The new element goes just before the parent's end tag. Example: <p></p> with nStart 0,
    // length 7 and an end tag of 4 gives at = 3.
    at = m_aPos[parent].nStart + m_aPos[parent].nLength - m_aPos[parent].nEndTagLen;
  }
  std::wstring node = L"<" + std::wstring(name);
  int startTagLen, endTagLen = 0;
  if (text.empty()) {
    node += L"/>";
    startTagLen = static_cast<int>(node.size());
  } else {
    node += L">";
    startTagLen = static_cast<int>(node.size());
    node += Escape(text, false);
    std::wstring endTag = L"</" + std::wstring(name) + L">";
    endTagLen = static_cast<int>(endTag.size());
    node += endTag;
  }
  m_strDoc.insert(at, node);
  // The shift runs before the new record exists, so only the records at or after the insertion
  // point move; the parent chain grows.
  ShiftAfter(static_cast<int>(at), static_cast<int>(node.size()), parent);

  int elem = NewElem();
  ElemPos& e = m_aPos[elem];
  e.nStart = static_cast<int>(at);
  e.nLength = static_cast<int>(node.size());
  e.nStartTagLen = startTagLen;
  e.nEndTagLen = endTagLen;
  e.nFlags = text.empty() ? kEmpty : 0;
  // If the current element has a next sibling, the new record is spliced between them. Otherwise
  // it is appended as the last child, which agrees with the text position chosen above.
  if (m_iPos && m_aPos[m_iPos].iElemNext) {
    int prev = m_iPos, next = m_aPos[m_iPos].iElemNext;
    e.iElemParent = parent;
    e.iElemPrev = prev;
    e.iElemNext = next;
    m_aPos[prev].iElemNext = elem;
    m_aPos[next].iElemPrev = elem;
  } else {
    AppendChild(parent, elem);
  }
  m_iPos = elem;
  m_iPosChild = 0;
  m_nNodeType = kNodeElement;
  return true;
}

void CXmlDocument::Report(std::wstring_view kind,
                          std::initializer_list<std::pair<const wchar_t*, std::wstring>> attribs) {
  // The log document never logs its own problems.
  if (m_bIsResultLog) {
    return;
  }
  if (!m_pResult) {
    m_pResult = std::make_unique<CXmlDocument>();
    m_pResult->m_bIsResultLog = true;
  }
  if (m_pResult->GetDoc().size() > kResultLimit) {
    return;
  }
  // Each entry becomes the log's current element, so the next entry follows it in the order found,
  // and SetAttrib escapes the values written onto it.
  m_pResult->AddElem(kind);
  for (const auto& [attrib, value] : attribs) {
    m_pResult->SetAttrib(attrib, value);
  }
}
