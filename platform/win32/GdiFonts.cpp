// The installed font families, through fontconfig (the same families pango draws with).
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "win32/Gdi.h"
#include "win32/Strings.h"

namespace {

// The fontconfig language a character set asks for; empty: every family.
const char* LanguageOf(BYTE charset) {
  // Only the GB2312 and Big5 character sets map to a language tag. Every other value,
  // DEFAULT_CHARSET included, gives no tag, and the caller then adds no language filter.
  switch (charset) {
    case GB2312_CHARSET:
      return "zh-cn";
    case CHINESEBIG5_CHARSET:
      return "zh-tw";
    default:
      return "";
  }
}

// The family's name in that language when it has one, else its first (usually English) name.
std::string FamilyName(FcPattern* font, const std::string& language) {
  FcChar8* first = nullptr;
  // A font with no family name gives an empty string, and the enumerator drops it.
  if (FcPatternGetString(font, FC_FAMILY, 0, &first) != FcResultMatch) return {};
  if (!language.empty()) {
    FcChar8* name = nullptr;
    FcChar8* lang = nullptr;
    // The family at index i is paired with the language tag at the same index. The loop ends at
    // the first index with no family. The tags are compared without regard to case.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      if (FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
          FcStrCmpIgnoreCase(lang, reinterpret_cast<const FcChar8*>(language.c_str())) == 0)
        return reinterpret_cast<const char*>(name);
  }
  return reinterpret_cast<const char*>(first);
}

}  // namespace

// Each distinct family is reported once, in byte order of its UTF-8 name, until proc answers 0.
// The result is proc's last answer, or 1 when proc was never called.
int EnumFontFamiliesExW(HDC hdc, LOGFONTW* filter, FONTENUMPROCW proc, LPARAM lParam, DWORD flags) {
  if (proc == nullptr) return 0;
  const BYTE charset = filter != nullptr ? filter->lfCharSet : DEFAULT_CHARSET;
  const std::string language = LanguageOf(charset);
  // An empty face name in the filter asks for every family. Any other name must match exactly,
  // case included.
  const std::wstring wanted = filter != nullptr ? std::wstring(filter->lfFaceName) : L"";
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  &FcPatternDestroy);
  if (!language.empty()) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcPatternAddLangSet(pattern.get(), FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  // Only the family names and their language tags are fetched, because FamilyName reads nothing
  // else.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr), &FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
  // A listing that fontconfig could not make is reported as success with no families.
  if (!fonts) return 1;
  // The set keeps each name once even when many fonts of the family were listed, and it keeps the
  // names in sorted order.
  std::set<std::string> names;
  for (int i = 0; i < fonts->nfont; ++i) {
    const std::string name = FamilyName(fonts->fonts[i], language);
    if (!name.empty()) names.insert(name);
  }
  int answer = 1;
  for (const std::string& name : names) {
    const std::wstring face = win32::FromUtf8(name);
    if (!wanted.empty() && face != wanted) continue;
    LOGFONTW font{};
    font.lfCharSet = charset;
    font.lfWeight = FW_NORMAL;
    // A name is cut to LF_FACESIZE - 1 characters so that the terminator fits. With LF_FACESIZE
    // 32, a 40-character name keeps 31.
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::wmemcpy(font.lfFaceName, face.c_str(), n);
    font.lfFaceName[n] = 0;
    TEXTMETRICW metrics{};
    metrics.tmWeight = FW_NORMAL;
    // Every family is reported as TrueType, with zeroed metrics apart from the weight.
    answer = proc(&font, &metrics, TRUETYPE_FONTTYPE, lParam);
    if (answer == 0) break;
  }
  return answer;
}
