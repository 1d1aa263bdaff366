/*
 * Parses one lyric line into timed word units, either from the word tags of a ZWL line or as a
 * single unit from an LRC line, and keeps two derived strings: content, the line's ZWL form, and
 * text, the words joined. Both strings are rebuilt from the start time, duration and units only
 * when they are found empty, so an edit must clear or refresh them. Copying gives each copy its
 * own units, so editing a copy never changes the original's words.
 */
#include "LyricLine.h"

#include <algorithm>
#include <cstdint>

#include "LyricGrammar.h"

namespace {

// Used only to build the two regex constants below; parsing goes through the lyric_grammar
// matchers.
constexpr auto kGrammar = std::regex_constants::ECMAScript | std::regex_constants::icase;
constexpr size_t kReservedUnits = 30;

}  // namespace

const std::wregex LyricLine::zwlWordRegex_(LR"(<(\d+),(-*\d+),(\d+)>([^<]*))", kGrammar);
const std::wregex LyricLine::lrcLineRegex_(
    LR"(^((\[(\d{1,3}):(\d{1,2})\.(\d{1,2})\])+)(.*)[\r\n]*$)", kGrammar);

// Reserving room for the units up front keeps a typical line's words from reallocating the vector
// while they are parsed.
LyricLine::LyricLine() : startTime(0), duration(0) { units.reserve(kReservedUnits); }

// Delegates to the default constructor so that the reservation is made before the assignment
// copies the units in.
LyricLine::LyricLine(const LyricLine& other) : LyricLine() { *this = other; }

LyricLine& LyricLine::operator=(const LyricLine& other) {
  if (this == &other) return *this;
  // The copies are built in a separate vector and moved in only at the end, so a failed allocation
  // part way through leaves this line's units unchanged.
  std::vector<std::shared_ptr<LyricUnit>> copies;
  copies.reserve(std::max(kReservedUnits, other.units.size()));
  for (const auto& unit : other.units) copies.push_back(std::make_shared<LyricUnit>(*unit));
  units = std::move(copies);
  startTime = other.startTime;
  duration = other.duration;
  content = other.content;
  text = other.text;
  return *this;
}

LyricLine::~LyricLine() = default;

LyricUnit LyricLine::GetUnit(int i) const {
  // Returning by value means the caller gets a copy and cannot change the stored unit.
  if (i < 0 || i >= GetUnitCount()) return {};
  return *units[i];
}

std::wstring LyricLine::GetContent() {
  if (content.empty()) UpdateContent();
  return content;
}

std::wstring LyricLine::GetText() {
  if (text.empty()) UpdateText();
  return text;
}

// The next GetContent rebuilds the ZWL form from the start time, duration and units; the new text
// itself is not part of that form.
void LyricLine::SetText(const std::wstring& words) {
  text = words;
  content.clear();
}

// The raw line becomes the content, so GetContent returns exactly what was read and not a rebuilt
// form.
bool LyricLine::ParseLine(const std::wstring& line) {
  units.clear();
  content = line;
  return ParseWord(line);
}

bool LyricLine::ParseWord(const std::wstring& line) {
  for (const auto& tag : lyric_grammar::FindWordTags(line)) {
    auto unit = std::make_shared<LyricUnit>();
    // ParseDigits saturates, so an overlong offset becomes INT_MAX rather than wrapping.
    unit->offset = lyric_grammar::ParseDigits(tag.offset);
    // "-20" and "--20" alike: a word never lasts less than nothing.
    unit->duration = tag.duration.starts_with(L'-') ? 0 : lyric_grammar::ParseDigits(tag.duration);
    unit->extra = lyric_grammar::ParseDigits(tag.extra);
    unit->text = tag.text;
    units.push_back(std::move(unit));
  }
  FormatLyricUnits();
  return true;
}

void LyricLine::FormatLyricUnits() {
  // Words never overlap and never end after their line.
  int64_t end = 0;
  for (auto& unit : units) {
    const int64_t unitEnd = int64_t{unit->offset} + unit->duration;
    if (unit->offset < end) {
      unit->offset = static_cast<int>(end);
      unit->duration = 0;
    } else if (unitEnd > duration) {
      unit->duration = 0;
    } else {
      end = unitEnd;
    }
  }
}

bool LyricLine::ParseLrcLine(const std::wstring& line) {
  // The units are cleared and the content replaced before the match, so a line that fails to match
  // still leaves this line empty of words.
  units.clear();
  content = line;
  const auto match = lyric_grammar::MatchLrcLine(line);
  if (!match) return false;
  // For example, "[01:23.45]" gives 1*60000 + 23*1000 + 45*10 = 83450 ms.
  startTime = lyric_grammar::ParseDigits(match->minutes) * 60000 +
              lyric_grammar::ParseDigits(match->seconds) * 1000 +
              lyric_grammar::ParseDigits(match->hundredths) * 10;
  auto unit = std::make_shared<LyricUnit>();
  unit->text = match->text;
  units.push_back(std::move(unit));
  return true;
}

void LyricLine::UpdateContent() {
  // For example, start 1000, duration 2000 and one word (0,500,0,"Hi") give
  // "[1000,2000]<0,500,0>Hi".
  content = L"[" + std::to_wstring(startTime) + L"," + std::to_wstring(duration) + L"]";
  for (const auto& unit : units) {
    content += L"<" + std::to_wstring(unit->offset) + L"," + std::to_wstring(unit->duration) +
               L"," + std::to_wstring(unit->extra) + L">" + unit->text;
  }
}

void LyricLine::UpdateText() {
  text.clear();
  for (const auto& unit : units) text += unit->text;
}
