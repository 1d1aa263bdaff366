#pragma once
// The lyric document: loads a ZWL file (timed words) or an LRC file (timed lines), holds the
// header tags and the lines, lets a caller edit them, and writes the document back as a ZWL
// container or as LRC text. Not thread-safe: one owner thread per document.
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Export.h"
#include "LyricLine.h"
#include "MD5Digest.h"

// The tags of a document; total and offset in milliseconds.
struct VERSADO_API LyricHeader {
  std::wstring id;
  std::wstring ar;  // artist
  std::wstring ti;  // title
  std::wstring by;  // lyric maker
  std::wstring hash;
  std::wstring al;    // album
  std::wstring sign;  // free-text signature
  int total = 0;
  int offset = 0;
};

class VERSADO_API LyricParser {
 public:
  // The grammar of header lines (key in group 1, value in group 12), of ZWL line tags (start,
  // duration) and of a whole ZWL line. Parsing walks the lines with matchers that accept the
  // same lines without the regex engine's recursion (LyricGrammar.h).
  static const std::wregex zwlHeaderRegex_;
  static const std::wregex zwlLineTimeRegex_;
  static const std::wregex zwlLineRegex_;

  LyricParser();
  LyricParser(const LyricParser& other);  // copies every line into a new line
  LyricParser& operator=(const LyricParser& other);
  ~LyricParser();

  // By the extension: ".zwl" or ".lrc" in any letter case; false for any other.
  bool LoadFile(const std::wstring& path);
  // A failed load leaves the document as it was. Content that matches nothing is skipped.
  bool LoadZWLFile(const std::wstring& path);
  bool LoadLRCFile(const std::wstring& path);

  int GetLineCount() const { return static_cast<int>(lines.size()); }
  LyricLine GetLine(int i) const;  // an empty line when i is out of range
  std::wstring GetLineContent(int i) const;
  LyricHeader GetHeader() const { return header; }
  std::wstring GetFileName() const { return fileName; }

  // Edits with an index outside its range do nothing.
  void AddLine(const std::wstring& text);
  void InsertLine(int i, const std::wstring& text);  // i may equal the count
  void DelLine(int i);
  void SetLineInfo(int i, int start, int duration);
  // Appends to line i a word made of characters pos .. pos + len - 1 of the line's text.
  void CreateUnit(int i, int pos, int len, int offset, int duration, int extra);
  void UpdateUnit(int i, int j, int offset, int duration, int extra);
  void DelUnit(int i, int j);
  void ClearLyric();  // the file name and the format stay

  void SetSinger(const std::wstring& singer);
  void SetSong(const std::wstring& song);
  void SetNickname(const std::wstring& nickname);
  void SetPersonalData(const std::wstring& data);  // line breaks become single blanks
  void SetDuration(int total);
  void SetTotalOffset(int offset);
  void SetZWLID(int id);  // "$" and eight upper-case hexadecimal digits
  void SetHash(const base::MD5Digest& digest);

  // The document as a ZWL container; empty only if the compressor fails.
  std::vector<char> GetEncodedStream();
  bool SaveAs(const std::wstring& path);
  bool SaveFile();  // to the file last loaded or saved, for ZWL documents only
  // LRC text in code page 936; perWord adds each word with its own time. False for a
  // document without lines and for a write that fails.
  bool SaveLrcFile(const std::wstring& path, bool perWord);

 private:
  bool LoadText(const std::function<std::vector<std::wstring>()>& splitLines, bool zwl,
                const std::wstring& path);
  bool Load(const std::vector<std::wstring>& textLines, bool zwl);
  void FillZWLHeader(const std::wstring& key, const std::wstring& value);
  void FillZWLLine(const std::wstring& line, size_t& repeatBudget);
  void FillLRCLine(const std::wstring& line);
  void FormalizeLrc();
  std::wstring LyricHeaderToWideString() const;
  std::wstring ToWideString();
  std::string ToUTF8StringWithBOM();
  bool WriteEncoded(const std::wstring& path);
  LyricLine* LineAt(int i) const;

  LyricHeader header;
  std::vector<std::shared_ptr<LyricLine>> lines;
  std::wstring fileName;
  bool isZwl;
};
