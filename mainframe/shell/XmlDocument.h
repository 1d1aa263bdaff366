#pragma once
// One XML text held in memory with an index of its elements: walk them by tag name, read
// attribute values, change them in place, and take the edited text back. An edit changes
// only the characters of the attribute it touches, so a layout keeps its author's formatting.
//
// The parser is tolerant: it indexes any text and records what it found wrong; a document is
// well formed only with exactly one root element and no recorded error. Entity declarations
// are never expanded: only the five predefined entities and numeric references are decoded.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CXmlDocument {
 public:
  CXmlDocument();
  explicit CXmlDocument(const wchar_t* text);
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Replaces the text (null gives an empty text), parses it; true when well formed.
  bool SetDoc(const wchar_t* text);
  bool SetDocText(const std::wstring& text);
  bool IsWellFormed() const;
  const std::wstring& GetDoc() const { return m_strDoc; }
  // What the last parse found wrong, as empty elements named after each problem.
  const std::wstring& GetResult() const;

  void ResetPos();
  // Back to before the first element of the current level (the parent stays).
  void ResetMainPos();
  // Next element of the current level whose tag name equals name exactly (any name when
  // empty); it becomes the current element. On failure the position stays.
  bool FindElem(std::wstring_view name = {});
  bool IntoElem();
  bool OutOfElem();

  std::wstring GetAttrib(std::wstring_view name) const;
  std::wstring GetAttribAt(int elem, std::wstring_view name) const;
  bool SetAttrib(std::wstring_view name, std::wstring_view value, int flags = 0);
  // Inserts <name>text</name> (or <name/>) after the current element and makes it current.
  bool AddElem(std::wstring_view name, std::wstring_view text = {}, int flags = 0);

 private:
  struct ElemPos {
    int nStart = 0;
    int nLength = 0;
    int nStartTagLen = 0;
    int nEndTagLen = 0;
    int iElemParent = 0;
    int iElemChild = 0;
    int iElemNext = 0;
    int iElemPrev = 0;  // of a first child: the last child of the same parent
    int nFlags = 0;
  };
  struct Attrib;
  struct TagScan;

  void ParseDoc();
  int NewElem();
  void AppendChild(int parent, int elem);
  void MarkUnended(int elem);
  void MarkError(int enclosing);
  bool ScanStartTag(std::size_t from, TagScan& scan) const;
  bool FindAttrib(int elem, std::wstring_view name, Attrib& found) const;
  std::wstring_view TagName(int elem) const;
  void ShiftAfter(int changeAt, int diff, int firstAncestor);
  void Report(std::wstring_view kind,
              std::initializer_list<std::pair<const wchar_t*, std::wstring>> attribs);

  std::wstring m_strDoc;
  std::unique_ptr<CXmlDocument> m_pResult;  // the problem log, itself a document
  bool m_bIsResultLog = false;
  std::vector<ElemPos> m_aPos;
  int m_iPosFree = 1;
  int m_iPosParent = 0;
  int m_iPos = 0;
  int m_iPosChild = 0;
  int m_nNodeType = 0;
};
