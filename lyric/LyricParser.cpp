/*
 * Reads a ZWL container, decoded to UTF-8, or LRC wide text, splits it at LFs and parses every
 * non-empty line as a header tag, a ZWL line or an LRC line. The parse goes into a fresh document
 * that replaces this one only once it has finished. For LRC, each line's duration is then derived
 * from the next line's start. Edits address lines and words by index and rebuild the edited line's
 * ZWL form at once. Saving writes the header tags and then each line's ZWL form, either as UTF-8
 * with a byte order mark passed through the ZWL encoder, or as LRC text in code page 936.
 */
#include "LyricParser.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>

#include "LyricGrammar.h"
#include "ZwlCodec.h"
#include "win32/Strings.h"

namespace {

constexpr auto kGrammar = std::regex_constants::ECMAScript | std::regex_constants::icase;
constexpr size_t kReservedLines = 100;
// Milliseconds given to the last LRC line, which has no following line to measure its length
// against.
constexpr int kLastLrcLineDuration = 10000;

// A ZWL text line with several line tags becomes one line per tag, each with all the words
// of the text line. Repeats beyond the first tag stop once they have copied this many
// characters in one document, so a hostile lyric cannot make a few hundred kilobytes of text
// cost gigabytes; real lyrics repeat a line a handful of times.
constexpr size_t kMaxRepeatedChars = size_t{1} << 20;

// Only A to Z are folded, which is enough for the ASCII extensions and tag names it is compared
// against.
std::wstring AsciiLower(std::wstring_view text) {
  std::wstring lower(text);
  for (auto& c : lower) {
    if (c >= L'A' && c <= L'Z') c += L'a' - L'A';
  }
  return lower;
}

// A dot before the last slash belongs to a directory, so "dir.v2\song" has no extension while
// "song.ZWL" gives ".ZWL".
std::wstring Extension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  const size_t slash = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return path.substr(dot);
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
  for (size_t pos = text.find(from); pos != std::wstring::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// The lines between LFs, each made wide by `widen`.
template <typename Char, typename Widen>
std::vector<std::wstring> SplitAtLf(std::basic_string_view<Char> text, Widen widen) {
  std::vector<std::wstring> lines;
  // Using <= gives one line after a final LF: "a\nb" splits into "a" and "b", and "a\n" splits
  // into "a" and an empty line, which Load then skips.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(Char('\n'), start), text.size());
    lines.push_back(widen(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// "[key:value]" lines.
std::wstring HeaderTags(std::initializer_list<std::pair<const wchar_t*, std::wstring>> tags,
                        const wchar_t* lineEnd) {
  std::wstring out;
  // One line per pair, written in the order the pairs are listed.
  for (const auto& [key, value] : tags)
    out += std::wstring(L"[") + key + L":" + value + L"]" + lineEnd;
  return out;
}

// "mm:ss.xx" with unbounded minutes.
std::wstring LrcTime(int64_t ms) {
  // For example, 83450 ms gives 1, 23 and 45, written as "01:23.45"; minutes are not wrapped, so
  // 3600000 ms gives "60:00.00".
  return (boost::wformat(L"%02d:%02d.%02d") % (ms / 60000) % (ms / 1000 % 60) % (ms % 1000 / 10))
      .str();
}

}  // namespace

const std::wregex LyricParser::zwlHeaderRegex_(
    LR"(.*\[((id)|(al)|(ar)|(ti)|(by)|(hash)|(total)|(sign)|(offset)|(album)):(.*)\][\r\n]*$)",
    kGrammar);
const std::wregex LyricParser::zwlLineTimeRegex_(LR"(\[(\d+), *(\d+)\])", kGrammar);
const std::wregex LyricParser::zwlLineRegex_(
    LR"(^(\[(\d+), *(\d+)\])*((<(\d+),(-*\d+),(\d+)>([^<]*))*)[\r\n]*$)", kGrammar);

// A new document is taken to be ZWL until a load says otherwise.
LyricParser::LyricParser() : isZwl(true) { lines.reserve(kReservedLines); }

LyricParser::LyricParser(const LyricParser& other) : LyricParser() { *this = other; }

LyricParser& LyricParser::operator=(const LyricParser& other) {
  if (this == &other) return *this;
  std::vector<std::shared_ptr<LyricLine>> copies;
  // As in LyricLine, the copies are built aside and moved in only at the end, so a failed
  // allocation leaves this document's lines unchanged.
  copies.reserve(std::max(kReservedLines, other.lines.size()));
  for (const auto& line : other.lines) copies.push_back(std::make_shared<LyricLine>(*line));
  lines = std::move(copies);
  header = other.header;
  fileName = other.fileName;
  isZwl = other.isZwl;
  return *this;
}

LyricParser::~LyricParser() = default;

bool LyricParser::LoadFile(const std::wstring& path) {
  // Case is folded before comparing, so "SONG.LRC" loads as LRC.
  const std::wstring ext = AsciiLower(Extension(path));
  if (ext == L".zwl") return LoadZWLFile(path);
  if (ext == L".lrc") return LoadLRCFile(path);
  return false;
}

bool LyricParser::LoadZWLFile(const std::wstring& path) {
  const std::string text = ReadZwlFile(path);
  // An empty result is treated as a failed read, and the document is left untouched.
  if (text.empty()) return false;
  const auto splitLines = [&text] {
    return SplitAtLf(std::string_view(text), [](std::string_view line) {
      // A CR before the LF is removed, so CRLF files give the same lines as LF files.
      if (line.ends_with('\r')) line.remove_suffix(1);
      return win32::FromUtf8(line);
    });
  };
  return LoadText(splitLines, true, path);
}

bool LyricParser::LoadLRCFile(const std::wstring& path) {
  const std::wstring text = ReadLyricTextFile(path);
  if (text.empty()) return false;
  const auto splitLines = [&text] {
    return SplitAtLf(std::wstring_view(text),
                     [](std::wstring_view line) { return std::wstring(line); });
  };
  return LoadText(splitLines, false, path);
}

// The splitting runs inside the try block too, so running out of memory while widening the lines
// is caught as well.
bool LyricParser::LoadText(const std::function<std::vector<std::wstring>()>& splitLines, bool zwl,
                           const std::wstring& path) {
  // Parsed aside, so that even running out of memory leaves the document as it was.
  LyricParser parsed;
  try {
    parsed.Load(splitLines(), zwl);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The file name and format change only after a parse that succeeds.
  header = std::move(parsed.header);
  lines = std::move(parsed.lines);
  isZwl = zwl;
  fileName = path;
  return true;
}

bool LyricParser::Load(const std::vector<std::wstring>& textLines, bool zwl) {
  // Called on a fresh parser in LoadText, so the clear matters only when Load is called on a
  // document that already has lines.
  ClearLyric();
  size_t repeatBudget = kMaxRepeatedChars;
  for (const auto& line : textLines) {
    if (line.empty()) continue;
    // Header lines are tested first in both formats, so an LRC "[ti:...]" line fills the header
    // and never becomes a timed line.
    if (const auto tag = lyric_grammar::MatchHeaderLine(line)) {
      FillZWLHeader(std::wstring(tag->key), std::wstring(tag->value));
    } else if (zwl) {
      FillZWLLine(line, repeatBudget);
    } else {
      FillLRCLine(line);
    }
  }
  isZwl = zwl;
  // LRC lines carry only start times, so their durations are derived once every line has been
  // read.
  if (!zwl) FormalizeLrc();
  return true;
}

void LyricParser::FillZWLHeader(const std::wstring& key, const std::wstring& value) {
  static constexpr std::pair<std::wstring_view, std::wstring LyricHeader::*> kTextTags[] = {
      {L"id", &LyricHeader::id}, {L"ar", &LyricHeader::ar},     {L"ti", &LyricHeader::ti},
      {L"by", &LyricHeader::by}, {L"hash", &LyricHeader::hash}, {L"sign", &LyricHeader::sign},
      {L"al", &LyricHeader::al}};
  // Keys match in any letter case, and values are stored exactly as written.
  const std::wstring name = AsciiLower(key);
  for (const auto& [tag, field] : kTextTags) {
    if (name == tag) header.*field = value;
  }
  // ParseLeadingInt reads the leading number, so a value of "1500ms" gives 1500 and one with no
  // digits gives 0.
  if (name == L"total") header.total = lyric_grammar::ParseLeadingInt(value);
  if (name == L"offset") header.offset = lyric_grammar::ParseLeadingInt(value);
  // "album" is a header line and nothing more.
}

void LyricParser::FillZWLLine(const std::wstring& line, size_t& repeatBudget) {
  // A text line with no line tags yields no lines at all.
  const auto tags = lyric_grammar::FindLineTimeTags(line);
  for (size_t k = 0; k < tags.size(); ++k) {
    if (k > 0) {
      // Only the copies after the first tag cost budget. For example, a 1000-character line with
      // three tags uses 2000 of the 1048576 characters. Once the budget runs out, this line's
      // remaining tags are dropped, and the smaller budget carries over to the lines that follow.
      if (line.size() > repeatBudget) break;
      repeatBudget -= line.size();
    }
    auto parsed = std::make_shared<LyricLine>();
    // The duration has to be set before ParseLine, because its words are fitted into that
    // duration.
    parsed->startTime = lyric_grammar::ParseDigits(tags[k].start);
    parsed->duration = lyric_grammar::ParseDigits(tags[k].duration);
    parsed->ParseLine(line);
    // Each line of a repeated text line keeps its own ZWL form: saving the shared text once
    // per line would write every tag again, and each reload would multiply the lines.
    if (tags.size() > 1) parsed->content.clear();
    lines.push_back(std::move(parsed));
  }
}

void LyricParser::FillLRCLine(const std::wstring& line) {
  auto parsed = std::make_shared<LyricLine>();
  if (parsed->ParseLrcLine(line)) lines.push_back(std::move(parsed));
}

void LyricParser::FormalizeLrc() {
  // Lines keep their file order: an earlier time after a later one gives a negative length.
  for (size_t i = 0; i < lines.size(); ++i) {
    auto& line = *lines[i];
    line.duration =
        i + 1 < lines.size() ? lines[i + 1]->startTime - line.startTime : kLastLrcLineDuration;
    // An LRC line's single unit spans the whole line.
    if (!line.units.empty()) line.units.front()->duration = line.duration;
  }
}

// The pointer refers to a line owned by lines and stays valid only until that line is erased or
// the lines are replaced.
LyricLine* LyricParser::LineAt(int i) const {
  if (i < 0 || i >= GetLineCount()) return nullptr;
  return lines[i].get();
}

LyricLine LyricParser::GetLine(int i) const {
  const LyricLine* line = LineAt(i);
  // Copying the line copies its units, so the caller cannot edit the document through what is
  // returned.
  return line ? *line : LyricLine();
}

std::wstring LyricParser::GetLineContent(int i) const {
  LyricLine* line = LineAt(i);
  // GetContent may rebuild and store the line's ZWL form, which is why a non-const pointer is used
  // here.
  return line ? line->GetContent() : std::wstring();
}

void LyricParser::AddLine(const std::wstring& text) { InsertLine(GetLineCount(), text); }

void LyricParser::InsertLine(int i, const std::wstring& text) {
  if (i < 0 || i > GetLineCount()) return;
  // The new line starts at time 0 with duration 0 and no words, so its content is "[0,0]" while
  // its text holds the given words.
  auto line = std::make_shared<LyricLine>();
  line->text = text;
  line->UpdateContent();
  lines.insert(lines.begin() + i, std::move(line));
}

void LyricParser::DelLine(int i) {
  if (LineAt(i)) lines.erase(lines.begin() + i);
}

void LyricParser::SetLineInfo(int i, int start, int duration) {
  LyricLine* line = LineAt(i);
  if (!line) return;
  line->startTime = start;
  line->duration = duration;
  line->UpdateContent();
}

void LyricParser::CreateUnit(int i, int pos, int len, int offset, int duration, int extra) {
  LyricLine* line = LineAt(i);
  if (!line) return;
  // GetText rebuilds the text from the units when it is empty, so positions count characters of
  // the words joined.
  const std::wstring words = line->GetText();
  // A negative length would wrap into "the rest of the text".
  if (pos < 0 || len < 0 || static_cast<size_t>(pos) >= words.size() ||
      int64_t{pos} + len > static_cast<int64_t>(words.size())) {
    return;
  }
  auto unit = std::make_shared<LyricUnit>();
  unit->offset = offset;
  unit->duration = duration;
  unit->extra = extra;
  unit->text = words.substr(pos, len);
  // The new word is appended at the end and is not fitted into the line's duration, unlike parsed
  // words.
  line->units.push_back(std::move(unit));
  line->UpdateContent();
}

void LyricParser::UpdateUnit(int i, int j, int offset, int duration, int extra) {
  LyricLine* line = LineAt(i);
  if (!line || j < 0 || j >= line->GetUnitCount()) return;
  // The values are stored as given, without the fitting that parsing applies.
  LyricUnit& unit = *line->units[j];
  unit.offset = offset;
  unit.duration = duration;
  unit.extra = extra;
  line->UpdateContent();
}

void LyricParser::DelUnit(int i, int j) {
  LyricLine* line = LineAt(i);
  if (!line || j < 0 || j >= line->GetUnitCount()) return;
  line->units.erase(line->units.begin() + j);
  line->UpdateContent();
}

void LyricParser::ClearLyric() {
  header = LyricHeader();
  lines.clear();
}

void LyricParser::SetSinger(const std::wstring& singer) { header.ar = singer; }
void LyricParser::SetSong(const std::wstring& song) { header.ti = song; }
void LyricParser::SetNickname(const std::wstring& nickname) { header.by = nickname; }
void LyricParser::SetDuration(int total) { header.total = total; }
void LyricParser::SetTotalOffset(int offset) { header.offset = offset; }

void LyricParser::SetPersonalData(const std::wstring& data) {
  std::wstring text = data;
  // CRLF is replaced first, so each CRLF becomes a single blank rather than two.
  ReplaceAll(text, L"\r\n", L" ");
  ReplaceAll(text, L"\r", L" ");
  ReplaceAll(text, L"\n", L" ");
  header.sign = text;
}

void LyricParser::SetZWLID(int id) {
  // The cast makes negative ids print as eight digits: -1 gives "$FFFFFFFF".
  header.id = (boost::wformat(L"$%08X") % static_cast<uint32_t>(id)).str();
}

void LyricParser::SetHash(const base::MD5Digest& digest) {
  std::wstring hex;
  // Each of the 16 bytes becomes two lower-case digits, 32 characters in all.
  for (unsigned char byte : digest.a) hex += (boost::wformat(L"%02x") % unsigned{byte}).str();
  header.hash = hex;
}

std::wstring LyricParser::LyricHeaderToWideString() const {
  return HeaderTags({{L"id", header.id.empty() ? L"$00000000" : header.id},
                     {L"ar", header.ar},
                     {L"ti", header.ti},
                     {L"by", header.by},
                     {L"hash", header.hash},
                     {L"al", header.al},
                     {L"sign", header.sign},
                     {L"total", std::to_wstring(header.total)},
                     {L"offset", std::to_wstring(header.offset)}},
                    L"\r\n");
}

std::wstring LyricParser::ToWideString() {
  std::wstring out = LyricHeaderToWideString();
  for (const auto& line : lines) out += line->GetContent() + L"\r\n";
  return out;
}

std::string LyricParser::ToUTF8StringWithBOM() {
  // The three bytes are the UTF-8 byte order mark.
  return "\xEF\xBB\xBF" + win32::ToUtf8(ToWideString());
}

std::vector<char> LyricParser::GetEncodedStream() { return ZwlEncode(ToUTF8StringWithBOM()); }

bool LyricParser::WriteEncoded(const std::wstring& path) {
  const std::vector<char> stream = GetEncodedStream();
  // An empty stream makes this return false before the file is opened.
  return !stream.empty() && WriteWholeFile(path, stream.data(), stream.size());
}

bool LyricParser::SaveAs(const std::wstring& path) {
  if (path.empty()) return false;
  const bool written = WriteEncoded(path);
  // The name is kept even when the write fails, so a later SaveFile writes to this path again.
  fileName = path;
  return written;
}

bool LyricParser::SaveFile() {
  if (!isZwl || fileName.empty()) return false;
  return WriteEncoded(fileName);
}

bool LyricParser::SaveLrcFile(const std::wstring& path, bool perWord) {
  if (lines.empty()) return false;
  // No id and no hash in LRC; the header lines end with a bare LF.
  std::wstring text = HeaderTags({{L"ar", header.ar},
                                  {L"ti", header.ti},
                                  {L"by", header.by},
                                  {L"al", header.al},
                                  {L"sign", header.sign},
                                  {L"total", std::to_wstring(header.total)},
                                  {L"offset", std::to_wstring(header.offset)}},
                                 L"\n");
  for (const auto& line : lines) {
    // Each line's start is written as an LRC time; with perWord, each word is timed at the line's
    // start plus its offset, added in 64 bits.
    text += L"[" + LrcTime(line->startTime) + L"]";
    if (perWord) {
      for (const auto& unit : line->units) {
        text += L"<" + LrcTime(int64_t{line->startTime} + unit->offset) + L">" + unit->text;
      }
    } else {
      text += line->GetText();
    }
    text += L"\r\n";
  }
  const std::string bytes = win32::ToCodePage(CP_GBK, text);
  return WriteWholeFile(path, bytes.data(), bytes.size());
}
