// Arbitrary bytes through the lyric readers and the parser. The first byte chooses the road:
// a container file or an LRC text file (for both, its top bits may pad the file to its size cap
// or one byte past it), ZWL text inside a good container, or one line checked against the
// grammar's patterns. Crashes, sanitizer reports and broken invariants all stop the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LyricParser.h"
#include "ZwlCodec.h"
#include "tests/GrammarGroups.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::wstring TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return win32::FromUtf8(std::string(dir ? dir : "/tmp") + "/lyric_fuzz_" +
                         std::to_string(getpid()) + "_" + name);
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

// Words never overlap and never end after their line.
void CheckWords(LyricParser& lyric) {
  for (int i = 0; i < lyric.GetLineCount(); ++i) {
    LyricLine line = lyric.GetLine(i);
    int64_t end = 0;
    for (int j = 0; j < line.GetUnitCount(); ++j) {
      const LyricUnit unit = line.GetUnit(j);
      Check(unit.duration >= 0);
      if (unit.duration == 0) continue;
      Check(unit.offset >= end);
      end = int64_t{unit.offset} + unit.duration;
      Check(end <= line.GetDuration());
    }
    line.GetText();
    lyric.GetLineContent(i);
  }
}

bool SameLines(LyricParser& a, LyricParser& b) {
  if (a.GetLineCount() != b.GetLineCount()) return false;
  for (int i = 0; i < a.GetLineCount(); ++i) {
    const LyricLine x = a.GetLine(i);
    const LyricLine y = b.GetLine(i);
    if (x.GetStartTime() != y.GetStartTime() || x.GetDuration() != y.GetDuration() ||
        x.GetUnitCount() != y.GetUnitCount()) {
      return false;
    }
    for (int j = 0; j < x.GetUnitCount(); ++j) {
      const LyricUnit u = x.GetUnit(j);
      const LyricUnit v = y.GetUnit(j);
      if (u.offset != v.offset || u.duration != v.duration || u.extra != v.extra ||
          u.text != v.text) {
        return false;
      }
    }
  }
  return true;
}

// What a saved document keeps exactly. Words holding "[" may carry line tags of their own,
// which no line format can keep apart; and a word cut to length 0 for ending after its line
// counts as ending at its start once saved, so a later word placed before it moves on reload.
bool KeepsExactly(LyricParser& lyric) {
  for (int i = 0; i < lyric.GetLineCount(); ++i) {
    LyricLine line = lyric.GetLine(i);
    if (line.GetText().find(L'[') != std::wstring::npos) return false;
    for (int j = 1; j < line.GetUnitCount(); ++j) {
      if (line.GetUnit(j).offset < line.GetUnit(j - 1).offset) return false;
    }
  }
  return true;
}

bool SameHeader(const LyricHeader& a, const LyricHeader& b) {
  const std::wstring id = a.id.empty() ? L"$00000000" : a.id;
  return id == b.id && a.ar == b.ar && a.ti == b.ti && a.by == b.by && a.hash == b.hash &&
         a.al == b.al && a.sign == b.sign && a.total == b.total && a.offset == b.offset;
}

// Saving must work, and a ZWL document must load back the same.
void SaveAndReload(LyricParser& lyric, bool zwl) {
  const std::wstring path = TempPath("out.zwl");
  Check(lyric.SaveAs(path));
  LyricParser again;
  const bool fits = !ReadZwlFile(path).empty();
  Check(again.LoadZWLFile(path) == fits);
  if (zwl && fits && KeepsExactly(lyric)) {
    Check(SameHeader(lyric.GetHeader(), again.GetHeader()) && SameLines(lyric, again));
  }
  if (lyric.GetLineCount() > 0) {
    const std::wstring lrc = TempPath("out.lrc");
    Check(lyric.SaveLrcFile(lrc, true) && lyric.SaveLrcFile(lrc, false));
    // Many line tags on one ZWL line repeat its words in as many LRC lines.
    Check(again.LoadLRCFile(lrc) ==
          (std::filesystem::file_size(win32::ToPath(lrc)) <= kLrcMaxFileSize));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  LyricParser lyric;
  bool zwl = true;
  switch (data[0] % 4) {
    case 0: {  // a container as downloaded
      const std::wstring path = TempPath("in.zwl");
      std::string file = bytes;
      if ((data[0] & 0x80) != 0 && file.size() < kZwlMaxFileSize)
        file.resize(kZwlMaxFileSize + ((data[0] & 0x40) != 0 ? 1 : 0), '\0');
      Check(WriteBytes(path, file));
      const std::string text =
          ZwlDecode(reinterpret_cast<const unsigned char*>(file.data()), file.size());
      const bool loaded = lyric.LoadZWLFile(path);
      Check(loaded == !text.empty());
      if (file.size() > kZwlMaxFileSize) Check(!loaded && lyric.GetLineCount() == 0);
      break;
    }
    case 1: {  // any text inside a good container
      const std::wstring path = TempPath("in.zwl");
      const std::vector<char> container = ZwlEncode(bytes);
      const bool fits = !bytes.empty() && bytes.size() <= kZwlMaxTextSize;
      // Every text the decoder can hold makes a container within the file bound.
      if (fits) Check(container.size() <= kZwlMaxFileSize);
      Check(WriteBytes(path, std::string(container.begin(), container.end())));
      Check(lyric.LoadZWLFile(path) == fits);
      break;
    }
    case 2: {  // an LRC file in any of its encodings
      const std::wstring path = TempPath("in.lrc");
      std::string file = bytes;
      if ((data[0] & 0x80) != 0 && file.size() < kLrcMaxFileSize) {
        file += '\n';
        file.resize(kLrcMaxFileSize + ((data[0] & 0x40) != 0 ? 1 : 0), ' ');
      }
      Check(WriteBytes(path, file));
      const bool loaded = lyric.LoadLRCFile(path);
      if (file.size() > kLrcMaxFileSize) Check(!loaded && lyric.GetLineCount() == 0);
      zwl = false;  // LRC lengths may be negative: lines keep their file order
      break;
    }
    default: {  // one line, short enough for the standard regex engine
      const std::wstring line = win32::FromUtf8(bytes);
      if (line.size() <= 256) {
        Check(grammar_groups::ByMatchers(line) == grammar_groups::ByPatterns(line));
      }
      return 0;
    }
  }
  if (zwl) CheckWords(lyric);
  SaveAndReload(lyric, zwl);
  return 0;
}
