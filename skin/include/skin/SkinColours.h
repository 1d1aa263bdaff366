#pragma once
// The colours of the six colour skins, in skin order: the title colour of each and its accent
// with the shades taken from it. The skin's pictures are drawn in them at build time and the
// program paints its controls in them, so both read them from here.
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace skin {

inline constexpr int kSkinCount = 6;

// The popups' title bars and the skin's backgrounds.
inline constexpr uint32_t kTitleColours[kSkinCount] = {0xFF5CAB1A, 0xFFCED78C, 0xFFF2D174,
                                                       0xFFC4C4C4, 0xFFDAD9BA, 0xFFC9AF94};

// The accent: buttons' glyphs, hot states, sliders, selections and selected tabs. Darker than
// the title colour, so it reads on white and on the skin alike.
inline constexpr uint32_t kAccents[kSkinCount] = {0xFF5CAB1A, 0xFF7F8E22, 0xFFC08A12,
                                                  0xFF4F6F8F, 0xFF8A8440, 0xFFA8683C};

enum class Shade {
  kAccent,
  kHot,    // lighter: a hot state
  kDark,   // darker: a pressed state
  kLight,  // a bright variant
  kPale,   // a row's or a hot tab's tint
};

inline constexpr Shade kShades[] = {Shade::kAccent, Shade::kHot, Shade::kDark, Shade::kLight,
                                    Shade::kPale};

// Each channel of c moved the fraction t towards `to`; c's alpha stays.
inline uint32_t Mix(uint32_t c, uint32_t to, double t) {
  uint32_t out = c & 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double a = (c >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

// The shade of a skin's accent, opaque.
inline uint32_t AccentShade(int skin, Shade shade) {
  const uint32_t a = kAccents[skin >= 0 && skin < kSkinCount ? skin : 0];
  switch (shade) {
    case Shade::kHot:
      return Mix(a, 0xFFFFFFFF, 0.15);
    case Shade::kDark:
      return Mix(a, 0xFF000000, 0.3);
    case Shade::kLight:
      return Mix(a, 0xFFFFFFFF, 0.35);
    case Shade::kPale:
      return Mix(a, 0xFFFFFFFF, 0.85);
    case Shade::kAccent:
      break;
  }
  return a;
}

}  // namespace skin
