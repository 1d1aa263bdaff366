// Fonts and text through pango. Measuring and drawing share one layout setup (grey
// antialiasing, no hinting), so measured widths match what is drawn.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "GdiInternal.h"
#include "win32/Gdi.h"
#include "win32/Strings.h"

namespace win32::gdi {
namespace {

// Installed CJK font that every face name falls back to.
constexpr const char* kFallbackFamilies =
    "WenQuanYi Micro Hei,WenQuanYi Zen Hei,Noto Sans CJK SC,sans-serif";

// Each thread makes one context on first use, with grey antialiasing, no hinting and 96 dpi, and
// keeps it for the thread's life. Threads never share a context.
PangoContext* Context() {
  thread_local PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* c = pango_font_map_create_context(map);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(c, opts);
    cairo_font_options_destroy(opts);
    pango_cairo_context_set_resolution(c, 96);
    return c;
  }();
  return ctx;
}

// FontSetup frees its description when it leaves scope. scaleX is the horizontal stretch that a
// width request asks for, and 1 means natural width.
struct FontSetup {
  PangoFontDescription* desc = nullptr;
  double scaleX = 1.0;
  ~FontSetup() {
    if (desc != nullptr) pango_font_description_free(desc);
  }
};

void Setup(const Font* font, FontSetup& out) {
  const Font& f = font != nullptr ? *font : *DefaultFont();
  std::string families = win32::ToUtf8(f.face);
  // The face is listed first and the CJK fallbacks after it, so pango takes the named face when it
  // is installed. An empty face uses the fallbacks alone.
  families = families.empty() ? kFallbackFamilies : families + "," + kFallbackFamilies;
  out.desc = pango_font_description_new();
  pango_font_description_set_family(out.desc, families.c_str());
  pango_font_description_set_weight(
      out.desc,
      static_cast<PangoWeight>(f.weight > 0 ? std::clamp<LONG>(f.weight, 100, 1000) : 400));
  pango_font_description_set_style(out.desc, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  double em = 12.0;
  // A negative height is the em size itself, so -12 gives 12 px. A zero height keeps 12.
  if (f.height < 0) {
    em = -f.height;
  } else if (f.height > 0) {
    // A positive height is the cell (ascent + descent): find the em size that gives it.
    pango_font_description_set_absolute_size(out.desc, f.height * PANGO_SCALE);
    PangoFontMetrics* m = pango_context_get_metrics(Context(), out.desc, nullptr);
    const int cell = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
    pango_font_metrics_unref(m);
    // The cell is measured at em equal to height and then scaled, giving em = height squared over
    // cell. For example, height 16 with a cell of 20 px gives 12.8 px.
    if (cell > 0) em = static_cast<double>(f.height) * f.height * PANGO_SCALE / cell;
  }
  pango_font_description_set_absolute_size(out.desc, em * PANGO_SCALE);
  // scaleX is the wanted width over the average character width. For example, width 6 against an
  // average of 8 px gives 0.75.
  if (f.width > 0) {
    PangoFontMetrics* m = pango_context_get_metrics(Context(), out.desc, nullptr);
    const int avg = pango_font_metrics_get_approximate_char_width(m);
    pango_font_metrics_unref(m);
    if (avg > 0) out.scaleX = static_cast<double>(f.width) * PANGO_SCALE / avg;
  }
}

// Fills setup and returns a layout that the caller must unref. A null font takes the default
// font's settings and styles.
PangoLayout* MakeLayout(const Font* font, const std::wstring& text, FontSetup& setup) {
  Setup(font, setup);
  PangoLayout* layout = pango_layout_new(Context());
  pango_layout_set_font_description(layout, setup.desc);
  const Font* f = font != nullptr ? font : DefaultFont().get();
  if (f->underline || f->strikeOut) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (f->underline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (f->strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  const std::string utf8 = win32::ToUtf8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

// Draws the layout with its logical top-left at (x, y), clipped to clip when given.
void Render(Dc& dc, PangoLayout* layout, double scaleX, int x, int y, const RECT* clip) {
  // The target is fetched on each draw because a resize replaces a window's surface.
  const std::shared_ptr<Bitmap> current = CurrentTarget(dc);
  if (!current) return;
  Bitmap& target = *current;
  // The lock is held through both the background fill and the blend.
  PixelLock hold(target);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  const int lw = static_cast<int>(std::lround(logical.width * scaleX));
  // The opaque background covers the logical box, with its width stretched, not the ink, and it is
  // cut to clip when one is given.
  if (dc.bkMode == OPAQUE) {
    RECT bg{x, y, x + lw, y + logical.height};
    if (clip != nullptr) IntersectRect(&bg, &bg, clip);
    FillSolid(target, bg, dc.bkColor);
  }
  // The mask spans the union of the ink and logical boxes, stretched horizontally, with a
  // one-pixel margin on every side. The margin keeps antialiased edges and overhangs inside it.
  const int left = static_cast<int>(std::floor(std::min(ink.x, logical.x) * scaleX)) - 1;
  const int top = std::min(ink.y, logical.y) - 1;
  const int right =
      static_cast<int>(std::ceil(std::max(ink.x + ink.width, logical.x + logical.width) * scaleX)) +
      1;
  const int bottom = std::max(ink.y + ink.height, logical.y + logical.height) + 1;
  const int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;
  // The A8 mask holds one coverage byte per pixel, from 0 to 255.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(mask);
  // The translation places the layout point (left, top) at the mask's origin.
  cairo_translate(cr, -left, -top);
  // The layout stays as measured and only the drawing is scaled: moving the scale into the
  // layout's context would lay it out anew (not as wide as measured) and leave the scale on the
  // context every later layout of the thread shares.
  cairo_scale(cr, scaleX, 1.0);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const BYTE* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  // A mask cairo could not make (too large, out of memory) has no pixels: nothing is drawn.
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS || data == nullptr) {
    cairo_surface_destroy(mask);
    return;
  }
  // The clip and the bitmap's edges are cut once per row, not tested per pixel.
  int first = std::max(0, -(x + left)), last = std::min(w, target.width - (x + left));
  if (clip != nullptr) {
    first = std::max(first, static_cast<int>(clip->left) - (x + left));
    last = std::min(last, static_cast<int>(clip->right) - (x + left));
  }
  // The text colour is set out as blue, green, red, the order BlendPixel writes.
  const int color[3] = {GetBValue(dc.textColor), GetGValue(dc.textColor), GetRValue(dc.textColor)};
  const int bytes = target.bpp / 8;
  for (int j = 0; j < h; ++j) {
    const int py = y + top + j;
    if (py < 0 || py >= target.height) continue;
    if (clip != nullptr && (py < clip->top || py >= clip->bottom)) continue;
    const BYTE* row = data + static_cast<size_t>(j) * stride;
    BYTE* out = target.Row(py) + static_cast<ptrdiff_t>(x + left) * bytes;
    for (int i = first; i < last; ++i)
      if (row[i] != 0)
        BlendPixel(out + static_cast<ptrdiff_t>(i) * bytes, target.bpp, color, row[i]);
  }
  cairo_surface_destroy(mask);
}

// A negative length reads up to the terminator, and a null pointer gives an empty string.
std::wstring TextOf(LPCWSTR text, int length) {
  if (text == nullptr) return std::wstring();
  return length < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(length));
}

}  // namespace

// One default font is shared by all callers. It is made on first use, with a 12 px em.
std::shared_ptr<Font> DefaultFont() {
  static std::shared_ptr<Font> font = [] {
    auto f = std::make_shared<Font>();
    f->height = -12;
    f->face = L"宋体";
    return f;
  }();
  return font;
}

// The width is the logical width times scaleX, rounded to nearest. The height is left unstretched.
SIZE MeasureText(const Font* font, const std::wstring& text) {
  FontSetup setup;
  PangoLayout* layout = MakeLayout(font, text, setup);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return SIZE{static_cast<LONG>(std::lround(logical.width * setup.scaleX)), logical.height};
}

void DrawTextLine(Dc& dc, const Font* font, const std::wstring& text, int x, int y) {
  FontSetup setup;
  PangoLayout* layout = MakeLayout(font, text, setup);
  Render(dc, layout, setup.scaleX, x, y, nullptr);
  g_object_unref(layout);
}

}  // namespace win32::gdi

using namespace win32::gdi;

HFONT CreateFontW(int height, int width, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR faceName) {
  auto f = std::make_shared<Font>();
  f->height = height;
  f->width = width;
  // A weight of 0 becomes FW_NORMAL.
  f->weight = weight == 0 ? FW_NORMAL : weight;
  f->italic = italic != 0;
  f->underline = underline != 0;
  f->strikeOut = strikeOut != 0;
  // The face is read up to LF_FACESIZE characters, so a face without a terminator stops there.
  if (faceName != nullptr) f->face = std::wstring(faceName, wcsnlen(faceName, LF_FACESIZE));
  return static_cast<HFONT>(Register(f));
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (lf == nullptr) return nullptr;
  return CreateFontW(lf->lfHeight, lf->lfWidth, lf->lfEscapement, lf->lfOrientation, lf->lfWeight,
                     lf->lfItalic, lf->lfUnderline, lf->lfStrikeOut, lf->lfCharSet,
                     lf->lfOutPrecision, lf->lfClipPrecision, lf->lfQuality, lf->lfPitchAndFamily,
                     lf->lfFaceName);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length) {
  auto dc = LookupDc(hdc);
  // Negative lengths are refused here, so TextOutW never draws up to a terminator. A DC with no
  // target also fails.
  if (!dc || !CurrentTarget(*dc) || text == nullptr || length < 0) return FALSE;
  auto font = LookupAs<Font>(dc->font, Kind::Font);
  DrawTextLine(*dc, font.get(), TextOf(text, length), x, y);
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, LPSIZE size) {
  auto dc = LookupDc(hdc);
  // A null text is accepted only with length 0.
  if (!dc || size == nullptr || length < 0 || (text == nullptr && length > 0)) return FALSE;
  auto font = LookupAs<Font>(dc->font, Kind::Font);
  *size = MeasureText(font.get(), TextOf(text, length));
  return TRUE;
}

// Ascent and descent are rounded up to whole pixels, so tmHeight can exceed the height MeasureText
// gives. tmMaxCharWidth is taken as twice the average.
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  auto dc = LookupDc(hdc);
  if (!dc || tm == nullptr) return FALSE;
  auto font = LookupAs<Font>(dc->font, Kind::Font);
  FontSetup setup;
  Setup(font.get(), setup);
  PangoFontMetrics* m = pango_context_get_metrics(Context(), setup.desc, nullptr);
  std::memset(tm, 0, sizeof(*tm));
  tm->tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
  tm->tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmAveCharWidth = static_cast<LONG>(
      std::lround(PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m)) * setup.scaleX));
  tm->tmMaxCharWidth = tm->tmAveCharWidth * 2;
  tm->tmWeight = font ? font->weight : FW_NORMAL;
  pango_font_metrics_unref(m);
  return TRUE;
}

// Answers the text's height in pixels, or 0 when the DC, rect or text is missing.
int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  auto dc = LookupDc(hdc);
  if (!dc || rect == nullptr || text == nullptr) return 0;
  std::wstring s = TextOf(text, length);
  if (!(format & DT_NOPREFIX)) {
    // "&&" is a literal ampersand; a single "&" only marks the next letter.
    std::wstring out;
    // For example, "Save && E&xit" becomes "Save & Exit". A lone "&" at the end is dropped.
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == L'&' && i + 1 < s.size())
        ++i;
      else if (s[i] == L'&')
        continue;
      out += s[i];
    }
    s = out;
  }
  const bool single = (format & DT_SINGLELINE) != 0;
  // Carriage returns and line feeds become spaces, so the text lays out as one line.
  if (single)
    std::replace_if(
        s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  auto font = LookupAs<Font>(dc->font, Kind::Font);
  FontSetup setup;
  PangoLayout* layout = MakeLayout(font.get(), s, setup);
  const int rw = rect->right - rect->left, rh = rect->bottom - rect->top;
  const bool wrap = (format & DT_WORDBREAK) && !single;
  // A layout width is set only for wrapping or an ellipsis with a positive rect width. The width
  // is divided by scaleX because the layout is stretched only when drawn. For example, a rect 120
  // wide at scale 0.75 gives a layout width of 160.
  if ((wrap || (format & DT_END_ELLIPSIS)) && rw > 0) {
    pango_layout_set_width(layout, static_cast<int>(rw / setup.scaleX * PANGO_SCALE));
    if (wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (format & DT_END_ELLIPSIS) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      // Without wrapping, single-paragraph mode keeps any line breaks from starting new lines, so
      // the ellipsis cuts one line.
      if (!wrap) pango_layout_set_single_paragraph_mode(layout, TRUE);
    }
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // The width includes logical.x, so it covers any offset of the text within the layout.
  const int lw = static_cast<int>(std::lround((logical.x + logical.width) * setup.scaleX));
  const int lh = logical.height;
  // DT_CALCRECT keeps the rect's left and top, sets its right and bottom to fit the text, and
  // draws nothing.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + lw;
    rect->bottom = rect->top + lh;
    g_object_unref(layout);
    return lh;
  }
  int x = rect->left, y = rect->top;
  // Wrapped text is aligned by pango within the layout width. Otherwise x is worked out from the
  // measured width. For example, text 40 wide centred in a rect 100 wide starts at left + 30.
  if (wrap) {
    pango_layout_set_alignment(layout, (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT);
  } else if (format & DT_CENTER) {
    x = rect->left + (rw - lw) / 2;
  } else if (format & DT_RIGHT) {
    x = rect->right - lw;
  }
  // Vertical centring and bottom alignment apply only to single lines, and other text starts at
  // the rect's top.
  if (single && (format & DT_VCENTER))
    y = rect->top + (rh - lh) / 2;
  else if (single && (format & DT_BOTTOM))
    y = rect->bottom - lh;
  // The text is clipped to the rect unless DT_NOCLIP is given.
  Render(*dc, layout, setup.scaleX, x, y, (format & DT_NOCLIP) ? nullptr : rect);
  g_object_unref(layout);
  return lh;
}
