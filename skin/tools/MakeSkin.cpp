// Packs the skin: the layouts and the pictures listed in images.txt go into skin.zip; the six
// colour skins' pictures also go to replace_skin/<n>/ beside the program. Backgrounds are drawn
// here; buttons carry glyphs of a symbolic icon set, recoloured to the skin.
//   MakeSkin <layouts folder> <images list> <skin.zip to write> <program folder> [icon set]
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "skin/SkinColours.h"

namespace fs = std::filesystem;

namespace {

// The accent colours an entry may name: "accent", "accenthot" (lighter), "accentdark"
// (pressed), "accentlight" (a bright variant) and "accentpale" (a row's tint), each with an
// optional alpha in front ("80:accent").
bool AccentColor(const std::string& name, int skinIndex, uint32_t* color) {
  std::string token = name;
  uint32_t alpha = 0xFF;
  if (const auto colon = token.find(':'); colon != std::string::npos) {
    alpha = static_cast<uint32_t>(std::stoul(token.substr(0, colon), nullptr, 16)) & 0xFF;
    token = token.substr(colon + 1);
  }
  skin::Shade shade;
  if (token == "accent")
    shade = skin::Shade::kAccent;
  else if (token == "accenthot")
    shade = skin::Shade::kHot;
  else if (token == "accentdark")
    shade = skin::Shade::kDark;
  else if (token == "accentlight")
    shade = skin::Shade::kLight;
  else if (token == "accentpale")
    shade = skin::Shade::kPale;
  else
    return false;
  *color = (skin::AccentShade(skinIndex, shade) & 0x00FFFFFF) | alpha << 24;
  return true;
}

// Where the symbolic icons live; set from the command line.
fs::path g_icons = "/usr/share/icons/Adwaita";

void SetArgb(cairo_t* cr, uint32_t c, double scale = 1.0) {
  cairo_set_source_rgba(cr, std::min(1.0, ((c >> 16) & 0xFF) / 255.0 * scale),
                        std::min(1.0, ((c >> 8) & 0xFF) / 255.0 * scale),
                        std::min(1.0, (c & 0xFF) / 255.0 * scale), ((c >> 24) & 0xFF) / 255.0);
}

// A colour that reads on the given background: white on dark, dark grey on light.
uint32_t InkOn(uint32_t bg) {
  const double luma =
      0.299 * ((bg >> 16) & 0xFF) + 0.587 * ((bg >> 8) & 0xFF) + 0.114 * (bg & 0xFF);
  return luma > 160 ? 0xFF33383D : 0xFFFFFFFF;
}

// The states a button picture is drawn in.
enum class State { kNormal, kHot, kPushed, kDisabled, kChecked };

State ParseState(const std::string& s) {
  if (s == "h") return State::kHot;
  if (s == "p") return State::kPushed;
  if (s == "d") return State::kDisabled;
  if (s == "c") return State::kChecked;
  return State::kNormal;
}

// The file of a symbolic icon by its name, whatever folder of the set holds it.
fs::path IconFile(const std::string& name) {
  const std::string file = name + "-symbolic.svg";
  std::error_code ec;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(g_icons / "scalable", ec))
    folders.push_back(e.path());
  // In name order, so a name in two folders draws the same on every machine.
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders)
    if (fs::exists(folder / file)) return folder / file;
  return {};
}

// Draws the icon's shape, filled with the current source, in a square of `size` centred on
// (cx, cy). The icon set's own colours are dropped: only its shape is kept as a mask.
bool MaskIcon(cairo_t* cr, const std::string& name, double cx, double cy, double size) {
  const fs::path file = IconFile(name);
  GError* error = nullptr;
  RsvgHandle* handle = file.empty() ? nullptr : rsvg_handle_new_from_file(file.c_str(), &error);
  if (handle == nullptr) {
    std::cerr << "MakeSkin: no icon \"" << name << "\" in " << g_icons << "\n";
    if (error != nullptr) g_error_free(error);
    return false;
  }
  const int px = std::max(1, static_cast<int>(std::lround(size)));
  cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
  cairo_t* icr = cairo_create(shape);
  const RsvgRectangle viewport{0, 0, static_cast<double>(px), static_cast<double>(px)};
  const bool ok = rsvg_handle_render_document(handle, icr, &viewport, &error);
  cairo_destroy(icr);
  g_object_unref(handle);
  if (!ok) {
    std::cerr << "MakeSkin: icon \"" << name << "\": " << error->message << "\n";
    g_error_free(error);
    cairo_surface_destroy(shape);
    return false;
  }
  // Whole pixels keep the small icons' edges sharp.
  cairo_mask_surface(cr, shape, std::round(cx - px / 2.0), std::round(cy - px / 2.0));
  cairo_surface_destroy(shape);
  return true;
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
}

// How a button's glyph sits in its cell.
enum class Style {
  kBare,   // the glyph alone; hot and pushed get a soft backdrop
  kBox,    // a filled rounded box in the colour with a light glyph
  kBadge,  // a filled circle in the colour with a light glyph
  kFrame,  // a light framed panel with the glyph in the colour over its upper part
};

// Where a cell's glyph goes across the cell: from `x` for `width` pixels; a width of 0 is the
// whole cell.
struct GlyphPlace {
  double x = 0;
  double width = 0;
};

// One cell of a button picture: the glyph `icon` in `color`, as `state` shows it, centred in
// the cell or in its place there.
bool DrawCell(cairo_t* cr, double x, double y, double w, double h, const std::string& icon,
              State state, Style style, uint32_t color, GlyphPlace place = {}) {
  cairo_save(cr);
  const double shade = state == State::kHot ? 1.15 : state == State::kPushed ? 0.8 : 1.0;
  const double glyphWidth = place.width > 0 ? place.width : w;
  const double side = std::min(glyphWidth, h);
  double cx = x + (place.width > 0 ? place.x : 0) + glyphWidth / 2, cy = y + h / 2,
         glyph = side * 0.72;
  uint32_t ink = color;
  if (style == Style::kBare) {
    if (state == State::kHot || state == State::kPushed || state == State::kChecked) {
      // A backdrop that shows on light and dark surroundings alike.
      cairo_set_source_rgba(cr, state == State::kHot ? 1 : 0, state == State::kHot ? 1 : 0,
                            state == State::kHot ? 1 : 0, state == State::kChecked ? 0.3 : 0.22);
      RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, side / 4);
      cairo_fill(cr);
    }
    glyph = side * 0.8;
  } else {
    const uint32_t fill = state == State::kDisabled ? 0xFFBBBBBB : color;
    if (style == Style::kFrame) {
      SetArgb(cr, 0xFFF7F7F7, state == State::kPushed ? 0.9 : 1.0);
      RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 6);
      cairo_fill_preserve(cr);
      SetArgb(cr, fill, state == State::kHot ? 1.0 : 0.85);
      cairo_set_line_width(cr, state == State::kHot ? 2 : 1);
      cairo_stroke(cr);
      glyph = std::min(w, h) * 0.6;
      if (h > w) cy = y + w / 2 + 2;
    } else {
      // A text button's light box: pushed, it darkens only a little, so that the dark text the
      // button writes on it reads as well as at rest.
      const bool lightTextBox = place.width > 0 && InkOn(fill) != 0xFFFFFFFF;
      const double boxShade = lightTextBox && state == State::kPushed ? 0.92 : shade;
      SetArgb(cr, fill, boxShade);
      if (style == Style::kBadge)
        cairo_arc(cr, cx, cy, side / 2 - 0.5, 0, 2 * M_PI);
      else
        RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, std::min(w, h) / 5);
      cairo_fill_preserve(cr);
      // A light box gets an edge, so it shows on a light window.
      if (lightTextBox) {
        SetArgb(cr, fill, boxShade * 0.75);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
      }
      cairo_new_path(cr);
      glyph = side * 0.66;
    }
    // A light glyph on the box; a text button's box may be light, and its glyph then dark.
    if (style != Style::kFrame) ink = place.width > 0 ? InkOn(fill) : 0xFFFFFFFF;
  }
  if (icon.empty()) {
    cairo_restore(cr);
    return true;
  }
  SetArgb(cr, ink, style == Style::kBare || style == Style::kFrame ? shade : 1.0);
  if (state == State::kDisabled) cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, 0.6);
  cairo_push_group(cr);
  const bool ok = MaskIcon(cr, icon, cx, cy, glyph);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_restore(cr);
  return ok;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

// Draws `kind` of w x h in `color`; `icons` names the glyphs where the kind has any. Fails on an
// icon the set lacks, so a misspelt name stops the build.
cairo_surface_t* Draw(const std::string& kind, int w, int h, uint32_t color,
                      const std::string& icons = "", bool* ok = nullptr) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  bool drawn = true;
  // Cells side by side (or stacked), each a glyph in a state: "icon:state,icon:state,...".
  const auto cells = [&](Style style, bool stacked, const std::vector<std::string>& list) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
      const auto colon = list[i].find(':');
      const std::string icon = list[i].substr(0, colon);
      const State state =
          colon == std::string::npos ? State::kNormal : ParseState(list[i].substr(colon + 1));
      const double cw = stacked ? w : static_cast<double>(w) / n;
      const double ch = stacked ? static_cast<double>(h) / n : h;
      drawn &= DrawCell(cr, stacked ? 0 : i * cw, stacked ? i * ch : 0, cw, ch, icon, state, style,
                        color);
    }
  };
  const auto states = [&](const std::vector<const char*>& names) {
    std::vector<std::string> list;
    for (const char* n : names) list.push_back(icons + ":" + n);
    return list;
  };
  if (kind == "solid") {
    SetArgb(cr, color);
    cairo_paint(cr);
  } else if (kind == "frame") {
    SetArgb(cr, color);
    cairo_paint(cr);
    SetArgb(cr, color, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
  } else if (kind == "gradient") {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
                 b = (color & 0xFF) / 255.0;
    cairo_pattern_add_color_stop_rgb(p, 0, r, g, b);
    cairo_pattern_add_color_stop_rgb(p, 1, r + (1 - r) * 0.6, g + (1 - g) * 0.6, b + (1 - b) * 0.6);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  } else if (kind == "glyph") {
    // One state of a button on its own: the glyph alone.
    drawn = DrawCell(cr, 0, 0, w, h, icons, State::kNormal, Style::kBare, color);
  } else if (kind == "leading") {
    // The glyph in a square at the left and nothing right of it: a box's picture that keeps its
    // left part and stretches the rest over the box shows the glyph once.
    drawn = DrawCell(cr, 3, 0, h, h, icons, State::kNormal, Style::kBare, color);
  } else if (kind == "badge") {
    drawn = DrawCell(cr, 0, 0, w, h, icons, State::kNormal, Style::kBadge, color);
  } else if (kind == "panel") {
    // One state of a large panel button (normal, hot or pushed, from the file's name).
    drawn = DrawCell(cr, 0, 0, w, h, icons, State::kNormal, Style::kFrame, color);
  } else if (kind == "panelhot") {
    drawn = DrawCell(cr, 0, 0, w, h, icons, State::kHot, Style::kFrame, color);
  } else if (kind == "panelpush") {
    drawn = DrawCell(cr, 0, 0, w, h, icons, State::kPushed, Style::kFrame, color);
  } else if (kind == "strip3") {
    // Three states side by side: normal, hot, pushed.
    cells(Style::kBare, false, states({"n", "h", "p"}));
  } else if (kind == "boxstrip3") {
    // A text button's three states side by side: a box in the colour, lighter, darker.
    cells(Style::kBox, false, states({"n", "h", "p"}));
  } else if (kind == "lstrip3" || kind == "lboxstrip3") {
    // A button with its text beside its glyph: three states side by side as strip3 and
    // boxstrip3, the glyph only in its place in each cell ("icon@x+width"), the rest of the cell
    // left plain for the text.
    const auto at = icons.find('@'), plus = icons.find('+');
    if (at == std::string::npos || plus == std::string::npos) {
      std::cerr << "MakeSkin: " << kind << " needs its glyph as icon@x+width\n";
      drawn = false;
    } else {
      const std::string icon = icons.substr(0, at);
      const GlyphPlace place{std::stod(icons.substr(at + 1)), std::stod(icons.substr(plus + 1))};
      const Style style = kind == "lstrip3" ? Style::kBare : Style::kBox;
      const State cellStates[3] = {State::kNormal, State::kHot, State::kPushed};
      const double cw = w / 3.0;
      for (int i = 0; i < 3; ++i)
        drawn &= DrawCell(cr, i * cw, 0, cw, h, icon, cellStates[i], style, color, place);
    }
  } else if (kind == "badgestrip3") {
    cells(Style::kBadge, false, states({"n", "h", "p"}));
  } else if (kind == "parts" || kind == "vparts") {
    // Cells of different glyphs and states side by side (or stacked), as listed.
    cells(Style::kBare, kind == "vparts", Split(icons, ','));
  } else if (kind == "vstrip3") {
    // The same three states stacked from top to bottom, each a rounded box with the glyph.
    cells(Style::kBox, true, states({"n", "h", "p"}));
  } else if (kind == "vstrip4") {
    // A tab button's four states stacked from top to bottom: normal, hot, pushed, selected;
    // the glyph sits at the tab's left.
    const double shades[4] = {1.0, 1.15, 0.85, 0.7};
    const int part = h / 4;
    for (int i = 0; i < 4; ++i) {
      SetArgb(cr, color, shades[i]);
      cairo_rectangle(cr, 0, i * part, w, part);
      cairo_fill(cr);
      SetArgb(cr, color, shades[i] * 0.8);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, 0.5, i * part + 0.5, w - 1, part - 1);
      cairo_stroke(cr);
      if (!icons.empty())
        drawn &= DrawCell(cr, 8, i * part, part, part, icons, State::kNormal, Style::kBare,
                          InkOn(color));
    }
  } else if (kind == "checkrows4") {
    // A checkable list row's four states stacked from top to bottom: checked and hot, checked,
    // hot, normal. The normal row is clear, so the row's own colour shows through it.
    const double alphas[4] = {1.0, 0.8, 0.35, 0.0};
    const int part = h / 4;
    for (int i = 0; i < 3; ++i) {
      const uint32_t alpha = static_cast<uint32_t>(((color >> 24) & 0xFF) * alphas[i]);
      SetArgb(cr, (color & 0x00FFFFFF) | alpha << 24);
      cairo_rectangle(cr, 0, i * part, w, part);
      cairo_fill(cr);
    }
  } else if (kind == "icon") {
    // A round badge; with a glyph, the glyph in white, else an exclamation mark.
    SetArgb(cr, color);
    cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, w / 2.0 - w / 16.0, h * 0.22, w / 8.0, h * 0.38);
    cairo_rectangle(cr, w / 2.0 - w / 16.0, h * 0.66, w / 8.0, h / 8.0);
    cairo_fill(cr);
  } else if (kind == "rows3") {
    // Three state rows of a menu strip: selected (darker), normal, hot (lighter); the glyphs
    // listed as "icon@x+width" stand in each row at their buttons' places.
    const double shades[3] = {0.8, 1.0, 1.15};
    const State rowStates[3] = {State::kChecked, State::kNormal, State::kHot};
    for (int i = 0; i < 3; ++i) {
      SetArgb(cr, color, shades[i]);
      cairo_rectangle(cr, 0, i * h / 3.0, w, h / 3.0);
      cairo_fill(cr);
    }
    for (const std::string& item : Split(icons, ',')) {
      const auto at = item.find('@'), plus = item.find('+');
      if (at == std::string::npos || plus == std::string::npos) continue;
      const int x = std::stoi(item.substr(at + 1)), cw = std::stoi(item.substr(plus + 1));
      for (int i = 0; i < 3; ++i)
        drawn &= DrawCell(cr, x, i * h / 3.0, cw, h / 3.0, item.substr(0, at), rowStates[i],
                          Style::kBare, InkOn(color));
    }
  } else if (kind == "guide") {
    // A page of the new-user guide: its "next" and "close" areas where the guide expects them.
    SetArgb(cr, color);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.36, 0.67, 0.10);
    cairo_rectangle(cr, 767, 594, 86, 32);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.80, 0.25, 0.20);
    cairo_rectangle(cr, 867, 594, 87, 32);
    cairo_fill(cr);
    drawn &= DrawCell(cr, 767, 594, 86, 32, "go-next", State::kNormal, Style::kBare, 0xFFFFFFFF);
    drawn &=
        DrawCell(cr, 867, 594, 87, 32, "window-close", State::kNormal, Style::kBare, 0xFFFFFFFF);
  } else if (kind == "matte") {
    // Opaque in the middle, fading to transparent at the edges (a beautify mask).
    cairo_pattern_t* p =
        cairo_pattern_create_radial(w / 2.0, h / 2.0, 0, w / 2.0, h / 2.0, std::max(w, h) / 2.0);
    const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
                 b = (color & 0xFF) / 255.0;
    cairo_pattern_add_color_stop_rgba(p, 0, r, g, b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, r, g, b, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  } else if (kind == "check") {
    SetArgb(cr, color);
    cairo_set_line_width(cr, std::max(1.5, w / 6.0));
    cairo_move_to(cr, w * 0.15, h * 0.5);
    cairo_line_to(cr, w * 0.4, h * 0.8);
    cairo_line_to(cr, w * 0.85, h * 0.2);
    cairo_stroke(cr);
  } else {
    std::cerr << "MakeSkin: unknown kind \"" << kind << "\"\n";
    drawn = false;
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  if (ok != nullptr) *ok = drawn;
  return s;
}

bool Encode(cairo_surface_t* s, const std::string& name, std::string& out) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  const unsigned char* src = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  guchar* dst = gdk_pixbuf_get_pixels(pb);
  const int dstStride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(src + y * stride)[x];
      const uint32_t a = p >> 24;
      guchar* d = dst + y * dstStride + x * 4;
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
        d[c] = static_cast<guchar>(a == 0 ? 0 : std::min<uint32_t>(255, v * 255 / a));
      }
      d[3] = static_cast<guchar>(a);
    }
  const bool jpeg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  GdkPixbuf* saved = pb;
  if (jpeg)
    saved =
        gdk_pixbuf_composite_color_simple(pb, w, h, GDK_INTERP_NEAREST, 255, 8, 0xFFFFFF, 0xFFFFFF);
  GdkPixbuf* rgb = jpeg ? gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h) : nullptr;
  if (jpeg) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::copy_n(gdk_pixbuf_get_pixels(saved) + y * gdk_pixbuf_get_rowstride(saved) + x * 4, 3,
                    gdk_pixbuf_get_pixels(rgb) + y * gdk_pixbuf_get_rowstride(rgb) + x * 3);
  }
  const gboolean ok = jpeg ? gdk_pixbuf_save_to_buffer(rgb, &buffer, &size, "jpeg", &error,
                                                       "quality", "95", nullptr)
                           : gdk_pixbuf_save_to_buffer(pb, &buffer, &size, "png", &error, nullptr);
  if (ok) out.assign(buffer, size);
  if (error != nullptr) {
    std::cerr << name << ": " << error->message << "\n";
    g_error_free(error);
  }
  g_free(buffer);
  if (rgb != nullptr) g_object_unref(rgb);
  if (saved != pb) g_object_unref(saved);
  g_object_unref(pb);
  return ok;
}

bool AddEntry(zipFile zip, const std::string& name, const std::string& bytes) {
  zip_fileinfo info{};
  // A fixed date keeps the archive the same from build to build.
  info.tmz_date.tm_year = 2020;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_BEST_COMPRESSION, 0) != ZIP_OK)
    return false;
  zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
  return zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

int main(int argc, char** argv) {
  // One picture on its own, for resources built into a program.
  if (argc == 7 && std::string(argv[1]) == "--picture") {
    cairo_surface_t* s = Draw(argv[2], std::stoi(argv[3]), std::stoi(argv[4]),
                              static_cast<uint32_t>(std::stoul(argv[5], nullptr, 16)));
    std::string bytes;
    const bool ok = Encode(s, argv[6], bytes);
    cairo_surface_destroy(s);
    if (!ok) return 1;
    std::ofstream(argv[6], std::ios::binary) << bytes;
    return 0;
  }
  if (argc == 6) g_icons = argv[5];
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: MakeSkin <layouts> <images.txt> <skin.zip> <program folder> [icons]\n"
                 "       MakeSkin --picture <kind> <width> <height> <ARGB> <file.png>\n";
    return 2;
  }
  const fs::path layouts = argv[1], list = argv[2], out = argv[3], program = argv[4];
  fs::create_directories(out.parent_path());
  const fs::path temp = out.string() + ".part";
  zipFile zip = zipOpen64(temp.string().c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return 1;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(layouts))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!AddEntry(zip, fs::relative(f, layouts).generic_string(), bytes.str())) return 1;
  }
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, kind, color, icons;
    int w = 0, h = 0;
    fields >> name >> w >> h >> kind >> color >> icons;
    const bool perSkin = name.find("%d") != std::string::npos;
    // Pictures in a skin's colours are drawn once per skin: skin 0's under their own name, the
    // others' under replace_skin/<n>/, where the program looks first while that skin shows.
    uint32_t probe = 0;
    const bool eachSkin =
        !perSkin && (color == "skin" || color == "onskin" || AccentColor(color, 0, &probe));
    for (int n = 0; n < (perSkin || eachSkin ? skin::kSkinCount : 1); ++n) {
      std::string entry = name;
      if (perSkin) entry.replace(entry.find("%d"), 2, std::to_string(n));
      if (eachSkin && n > 0) entry = "replace_skin/" + std::to_string(n) + "/" + name;
      uint32_t c = 0;
      if (color == "skin")
        c = skin::kTitleColours[n];
      else if (color == "onskin")
        c = InkOn(skin::kTitleColours[n]);
      else if (!AccentColor(color, n, &c))
        c = static_cast<uint32_t>(std::stoul(color, nullptr, 16));
      bool drawn = false;
      cairo_surface_t* s = Draw(kind, w, h, c, icons, &drawn);
      std::string bytes;
      const bool ok = drawn && Encode(s, entry, bytes);
      cairo_surface_destroy(s);
      if (!ok) return 1;
      // "program/" pictures belong beside the program, not in the archive.
      const std::string programPrefix = "program/";
      if (entry.rfind(programPrefix, 0) == 0) {
        const fs::path file = program / entry.substr(programPrefix.size());
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        continue;
      }
      if (!AddEntry(zip, entry, bytes)) return 1;
      if (perSkin) {
        const fs::path file = program / entry;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
      }
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK) return 1;
  fs::rename(temp, out);
  // The program tells a damaged archive from a bad layout by this checksum.
  std::ifstream packed(out, std::ios::binary);
  std::stringstream zipBytes;
  zipBytes << packed.rdbuf();
  const std::string data = zipBytes.str();
  gchar* md5 = g_compute_checksum_for_data(
      G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::ofstream(out.parent_path() / "config.ini") << "[info]\nmd5=" << md5 << "\n";
  g_free(md5);
  return 0;
}
