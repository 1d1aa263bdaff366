/*
 * Draws the toolkit's fills, borders, lines, nine-part pictures and text with cairo and pango, and
 * decodes pictures into cairo surfaces with gdk-pixbuf. Every drawing call goes through a Canvas,
 * which either borrows the cairo context registered for the device context or copies the target
 * area into an offscreen bitmap and copies it back when it ends. Image strings of key='value'
 * pairs are parsed into TDrawInfo, resolved to a picture through the paint manager or a fresh
 * decode, and drawn by DrawImage. Text is drawn from a pango layout built from the font and
 * DrawText style flags, and GetTextSize measures through the same path with DT_CALCRECT.
 */
#include "duilib/UIRender.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <map>

#include "RenderInternal.h"
#include "win32/Strings.h"

namespace DuiLib {

namespace internal {

namespace {
// Maps each device context that has a registered cairo context to that context. It is a
// function-local static, so it exists on first use whatever the order of static initialisation,
// and the whole process shares one map.
std::map<HDC, cairo_t*>& Contexts() {
  static std::map<HDC, cairo_t*> contexts;
  return contexts;
}
}  // namespace

std::string ToUtf8(const std::wstring& s) { return win32::ToUtf8(s); }

// Registering the same HDC again replaces the earlier context. While one is registered, Canvas and
// CRenderClip draw into it directly instead of making an offscreen copy.
void RegisterPaintContext(HDC hdc, cairo_t* cr) { Contexts()[hdc] = cr; }

void UnregisterPaintContext(HDC hdc) { Contexts().erase(hdc); }

// Returns nullptr for an HDC with no registered context, and CRenderClip then does nothing.
cairo_t* PaintContextOf(HDC hdc) {
  auto it = Contexts().find(hdc);
  return it == Contexts().end() ? nullptr : it->second;
}

// Works in one of two modes. With a registered context it borrows that context and saves its
// state, so the destructor's restore undoes the clips and transforms callers set. Otherwise it
// copies the rc area of hdc into a 32-bit DIB, wraps the same bits as a cairo surface and
// translates, so callers keep drawing in hdc coordinates; for rc {50,20,150,60}, point (50,20)
// lands on pixel (0,0) of a 100x40 surface.
Canvas::Canvas(HDC hdc, const RECT& rc) : hdc_(hdc), rc_(rc) {
  auto it = Contexts().find(hdc);
  if (it != Contexts().end()) {
    cr_ = it->second;
    borrowed_ = true;
    cairo_save(cr_);
    return;
  }
  // A size of at least 1 keeps the DIB and surface valid for empty or inverted rects.
  const int w = std::max<int>(1, rc.right - rc.left);
  const int h = std::max<int>(1, rc.bottom - rc.top);
  void* bits = nullptr;
  bitmap_ = CreateDib32(hdc, w, h, &bits);
  memDc_ = CreateCompatibleDC(hdc);
  if (bitmap_ == nullptr || memDc_ == nullptr || bits == nullptr) {
    // Without a usable DIB the drawing goes to a surface of its own, and the destructor does not
    // copy that surface back.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  } else {
    oldBitmap_ = SelectObject(memDc_, bitmap_);
    // Copying the current pixels first lets translucent drawing blend with what hdc already shows.
    BitBlt(memDc_, 0, 0, w, h, hdc, rc.left, rc.top, SRCCOPY);
    surface_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(bits),
                                                   CAIRO_FORMAT_ARGB32, w, h, w * 4);
  }
  cr_ = cairo_create(surface_);
  cairo_translate(cr_, -rc.left, -rc.top);
}

// The context is destroyed and the surface flushed before the BitBlt, so every cairo write is in
// the DIB bits when they are copied back to rc on hdc. Only after that is the old bitmap selected
// back, so that the DIB can be deleted.
Canvas::~Canvas() {
  if (borrowed_) {
    cairo_restore(cr_);
    return;
  }
  cairo_destroy(cr_);
  cairo_surface_flush(surface_);
  cairo_surface_destroy(surface_);
  if (memDc_ != nullptr && bitmap_ != nullptr) {
    BitBlt(hdc_, rc_.left, rc_.top, rc_.right - rc_.left, rc_.bottom - rc_.top, memDc_, 0, 0,
           SRCCOPY);
    SelectObject(memDc_, oldBitmap_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  if (memDc_ != nullptr) DeleteDC(memDc_);
}

namespace {

// Shared between DecodeImage and the size-prepared handler: it holds the bound to enforce and
// whether the handler refused the header's size.
struct DeclaredSize {
  std::uint64_t maxPixels = 0;
  bool refused = false;
};

// A maxPixels of 0 means no bound. Otherwise both sides must be positive and their product,
// computed in 64 bits, must be within the bound; 5000 x 4000 = 20,000,000 passes a bound of
// 20,000,000 and fails one of 19,999,999.
bool FitsBound(std::int64_t w, std::int64_t h, std::uint64_t maxPixels) {
  return maxPixels == 0 ||
         (w > 0 && h > 0 &&
          static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <= maxPixels);
}

// Heard once the picture's header is read, before any pixel is decoded: asked for a size of 0 x 0
// there, every loader stops.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  // refused stays set, so DecodeImage rejects the result even if the loader still yields a pixbuf.
  auto* declared = static_cast<DeclaredSize*>(data);
  if (FitsBound(width, height, declared->maxPixels)) return;
  declared->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

// Names that start with a slash or backslash get no bound (0). Every other name, including a null
// one, is limited to kMaxSkinPicturePixels.
std::uint64_t PictureBoundOf(const wchar_t* name) {
  const bool absolute = name != nullptr && (*name == L'/' || *name == L'\\');
  return absolute ? 0 : kMaxSkinPicturePixels;
}

// Decodes the bytes into a new premultiplied ARGB32 cairo surface owned by the returned
// TImageInfo. It returns nullptr on empty input, undecodable data, a size over maxPixels, or a
// surface cairo cannot create.
std::unique_ptr<TImageInfo> DecodeImage(const std::string& bytes, DWORD mask,
                                        std::uint64_t maxPixels) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  DeclaredSize declared{maxPixels};
  // The handler gets the address of a local, and the loader is unreferenced on every return path
  // below.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &declared);
  GError* error = nullptr;
  gboolean ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                        bytes.size(), &error);
  if (error != nullptr) g_clear_error(&error);
  // close gets an error pointer only when write succeeded. Either way the error is discarded, and
  // success is judged only by whether a pixbuf exists and fits the bound.
  gdk_pixbuf_loader_close(loader, ok ? &error : nullptr);
  if (error != nullptr) g_clear_error(&error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  // The size is checked again on the finished pixbuf, which covers a loader that never emitted
  // size-prepared.
  if (pixbuf == nullptr || declared.refused ||
      !FitsBound(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), maxPixels)) {
    g_object_unref(loader);
    return nullptr;
  }
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  auto info = std::make_unique<TImageInfo>();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // The surface is attached to info before the status check, so returning nullptr there releases
  // info and, through ~TImageInfo, the surface as well.
  SetCairoSurface(*info, surface);
  // Pictures beyond the painter's size limit decode but get no surface to copy into.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    g_object_unref(loader);
    return nullptr;
  }
  info->nX = w;
  info->nY = h;
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dstStride = cairo_image_surface_get_stride(surface);
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<size_t>(y) * srcStride;
    auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
    // Each source pixel is channels bytes wide, and its first three bytes are read as R, G and B.
    for (int x = 0; x < w; ++x, s += channels) {
      unsigned r = s[0], g = s[1], b = s[2];
      unsigned a = hasAlpha ? s[3] : 255;
      // A non-zero mask makes pixels of exactly its RGB fully transparent, and its top byte is
      // ignored; mask 0xFFFF00FF clears pixel (255,0,255). A mask of 0 keys nothing, so pure black
      // is never keyed.
      if (mask != 0 && ((r << 16) | (g << 8) | b) == (mask & 0x00FFFFFFu)) a = 0;
      if (a < 255) anyAlpha = true;
      // Cairo's ARGB32 wants premultiplied colour: r=200 at a=128 becomes 200*128/255 = 100 after
      // integer division.
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
      // Written as one native-order 32-bit word, which is the layout cairo's ARGB32 uses.
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Tells cairo its pixels were changed directly.
  cairo_surface_mark_dirty(surface);
  // alphaChannel is true only when some pixel is not fully opaque, and pixels cleared by the mask
  // count.
  info->alphaChannel = anyAlpha;
  g_object_unref(loader);
  return info;
}

}  // namespace internal

TImageInfo::~TImageInfo() {
  if (surface != nullptr) cairo_surface_destroy(internal::CairoSurface(*this));
}

namespace {

void SetColor(cairo_t* cr, DWORD color, bool useAlpha = true) {
  color = CPaintManagerUI::GetOverlayColor(color);
  const double a = useAlpha ? ((color >> 24) & 0xFF) / 255.0 : 1.0;
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, a);
}

// Moves r, given relative to base's top-left corner, into base's coordinates: base {10,20,..} with
// r {5,5,30,15} gives {15,25,40,35}.
RECT OffsetIn(const RECT& base, const RECT& r) {
  return RECT{base.left + r.left, base.top + r.top, base.left + r.right, base.top + r.bottom};
}

// rx and ry are the corner ellipse's full width and height, so they are halved into radii and
// capped at half the box; w=100, h=40, rx=20, ry=60 give radii 10 and 20. Each corner is a quarter
// of a unit circle scaled into an ellipse, added clockwise from the top-right. Save and restore
// keep that scale out of later drawing, while the arcs already in the path stay.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx / 2, w / 2);
  ry = std::min(ry / 2, h / 2);
  // A zero radius on either axis gives a plain rectangle.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, -G_PI / 2, 0);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, G_PI / 2);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, G_PI / 2, G_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, G_PI, 3 * G_PI / 2);
  cairo_restore(cr);
  cairo_close_path(cr);
}

// Draws the part src of the picture into dst, stretched (or repeated when tiled).
void Blit(cairo_t* cr, cairo_surface_t* image, const RECT& src, const RECT& dst, double alpha,
          bool xtiled, bool ytiled) {
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // An empty source or destination part draws nothing, which is how DrawImage's zero-width edge
  // parts drop out.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  cairo_surface_t* part = cairo_surface_create_for_rectangle(image, src.left, src.top, sw, sh);
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dw, dh);
  cairo_clip(cr);
  cairo_translate(cr, dst.left, dst.top);
  // The stretch factor for each axis is 1 when tiled; a 10-pixel source part drawn into 40 pixels
  // scales by 4.
  const double scaleX = xtiled ? 1.0 : static_cast<double>(dw) / sw;
  const double scaleY = ytiled ? 1.0 : static_cast<double>(dh) / sh;
  cairo_scale(cr, scaleX, scaleY);
  cairo_set_source_surface(cr, part, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // REPEAT fills the clipped destination with copies when tiled. PAD otherwise extends the edge
  // pixels, so filtering at the border does not blend in transparency.
  cairo_pattern_set_extend(pattern, (xtiled || ytiled) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(
      pattern, (scaleX == 1.0 && scaleY == 1.0) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  if (alpha >= 1.0)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(part);
}

// Reads one key='value' pair after skipping spaces and commas, and returns the position after the
// closing quote; on "file='a.png' dest='0,0,10,10'" it yields file and a.png and points at "
// dest=...". It returns nullptr when no '=' follows the key or when the value is not quoted with '
// or ". An unterminated value runs to the end of the string.
const wchar_t* ParseQuoted(const wchar_t* p, std::wstring& key, std::wstring& value) {
  key.clear();
  value.clear();
  while (*p == L' ' || *p == L',') ++p;
  while (*p != 0 && *p != L'=' && *p != L' ') key += *p++;
  while (*p == L' ') ++p;
  if (*p != L'=') return nullptr;
  ++p;
  while (*p == L' ') ++p;
  const wchar_t quote = *p;
  if (quote != L'\'' && quote != L'"') return nullptr;
  ++p;
  while (*p != 0 && *p != quote) value += *p++;
  if (*p == quote) ++p;
  return p;
}

void ApplyImageString(TDrawInfo& info, const wchar_t* image) {
  if (image == nullptr || *image == 0) return;
  // A string with no '=' at all is taken as a bare file name.
  if (std::wcschr(image, L'=') == nullptr) {
    info.sFile = image;
    return;
  }
  std::wstring key, value;
  const wchar_t* p = image;
  // Pairs are applied in order, so a repeated key keeps its last value. Unknown keys are ignored,
  // and the first malformed pair stops parsing while keeping the pairs before it.
  while (p != nullptr && *p != 0) {
    p = ParseQuoted(p, key, value);
    if (p == nullptr) break;
    if (key == L"file" || key == L"res") {
      info.sFile = value;
    } else if (key == L"restype") {
      info.sResType = value;
    } else if (key == L"dest") {
      info.rcDest = ParseRect(value.c_str());
      info.bHasDest = true;
    } else if (key == L"source") {
      info.rcSource = ParseRect(value.c_str());
      info.bHasSource = true;
    } else if (key == L"corner") {
      info.rcCorner = ParseRect(value.c_str());
    } else if (key == L"mask") {
      info.dwMask = ParseColor(value.c_str());
    } else if (key == L"fade") {
      // Out-of-range numbers are clamped, so "300" becomes 255, and non-numeric text reads as 0.
      info.uFade =
          static_cast<BYTE>(std::clamp<long>(std::wcstol(value.c_str(), nullptr, 10), 0, 255));
    } else if (key == L"hole") {
      // A flag is true only for exactly "true", and any other value sets it false.
      info.bHole = value == L"true";
    } else if (key == L"xtiled") {
      info.bXTiled = value == L"true";
    } else if (key == L"ytiled") {
      info.bYTiled = value == L"true";
    } else if (key == L"hsl") {
      info.bHsl = value == L"true";
    }
  }
}

// Owns the font description and frees it when it leaves scope.
struct FontSet {
  PangoFontDescription* desc = nullptr;
  bool underline = false;
  ~FontSet() {
    if (desc != nullptr) pango_font_description_free(desc);
  }
};

// The font comes from iFont, else from the manager's default, else from a default-constructed
// TFontInfo, so a negative iFont or a null manager still yields a font.
void MakeFont(CPaintManagerUI* manager, int iFont, FontSet& out) {
  TFontInfo fallback;
  const TFontInfo* font = nullptr;
  if (manager != nullptr) font = iFont >= 0 ? manager->GetFontInfo(iFont) : nullptr;
  if (font == nullptr && manager != nullptr) font = manager->GetDefaultFontInfo();
  if (font == nullptr) font = &fallback;
  out.desc = pango_font_description_new();
  const std::string family = internal::ToUtf8(font->sFontName);
  // Faces the system lacks fall back through fontconfig to an installed CJK font.
  pango_font_description_set_family(
      out.desc, family.empty() ? "sans-serif" : (family + ",sans-serif").c_str());
  // The size is in absolute device units, and never below 1 pixel.
  pango_font_description_set_absolute_size(out.desc, std::max(1, font->iSize) * PANGO_SCALE);
  pango_font_description_set_weight(out.desc,
                                    font->bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(out.desc,
                                   font->bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  out.underline = font->bUnderline;
}

// Builds a layout for the text on cr; the caller owns it and must unref it.
PangoLayout* MakeLayout(cairo_t* cr, CPaintManagerUI* manager, const RECT& rc, const wchar_t* text,
                        int iFont, UINT style) {
  FontSet font;
  MakeFont(manager, iFont, font);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font.desc);
  std::wstring t = text != nullptr ? text : L"";
  // Single-line text has its line breaks turned into spaces, so pango lays it out as one line.
  if (style & DT_SINGLELINE) {
    for (auto& c : t)
      if (c == L'\n' || c == L'\r') c = L' ';
  }
  const std::string utf8 = internal::ToUtf8(t);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  if (font.underline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  // Wrapping needs DT_WORDBREAK without DT_SINGLELINE and a positive width. It is skipped when
  // measuring with a width of 9999 or more, which is GetTextSize's box, so that the measurement is
  // of the unwrapped text. Ellipsis applies only when drawing, so a measurement reports the size
  // of the full text.
  const int width = rc.right - rc.left;
  if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE) && width > 0 &&
      !(style & DT_CALCRECT && width >= 9999)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else if ((style & DT_END_ELLIPSIS) && width > 0 && !(style & DT_CALCRECT)) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  return layout;
}

// Creates a 1x1 surface once and keeps it for the life of the process, so layouts have a context
// when they are only measured.
cairo_t* MeasureContext() {
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  static cairo_t* cr = cairo_create(surface);
  return cr;
}

}  // namespace

// Clips the registered context of hDC to rc until destruction, and does nothing for an HDC that
// has none. Clips nest, so instances must end in the reverse order of their creation. A negative
// width or height gives an empty clip.
CRenderClip::CRenderClip(HDC hDC, const RECT& rc) : m_hDC(hDC) {
  cairo_t* cr = internal::PaintContextOf(hDC);
  if (cr == nullptr) return;
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left),
                  std::max<LONG>(0, rc.bottom - rc.top));
  cairo_clip(cr);
}

CRenderClip::~CRenderClip() {
  // Looks the context up again instead of storing it, so the restore is skipped if the context was
  // unregistered in the meantime.
  cairo_t* cr = internal::PaintContextOf(m_hDC);
  if (cr != nullptr) cairo_restore(cr);
}

TDrawInfo CRenderEngine::ParseImageString(const wchar_t* image) {
  TDrawInfo info;
  ApplyImageString(info, image);
  return info;
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  // A colour whose alpha byte is 0 (any value up to 0x00FFFFFF) draws nothing, and neither does an
  // empty rect.
  if (color <= 0x00FFFFFFu || rc.right <= rc.left || rc.bottom <= rc.top) return;
  internal::Canvas canvas(hDC, rc);
  cairo_t* cr = canvas.cr();
  SetColor(cr, color);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color) {
  if (color <= 0x00FFFFFFu || size <= 0) return;
  internal::Canvas canvas(hDC, rc);
  cairo_t* cr = canvas.cr();
  SetColor(cr, color);
  // A stroke is centred on its path, so the rectangle is inset by half the width to keep the line
  // inside rc: rc {0,0,10,10} with size 2 strokes an 8x8 path from (1,1), covering 0 to 10.
  const double half = size / 2.0;
  cairo_set_line_width(cr, size);
  cairo_rectangle(cr, rc.left + half, rc.top + half, rc.right - rc.left - size,
                  rc.bottom - rc.top - size);
  cairo_stroke(cr);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int size, int width, int height,
                                  DWORD color) {
  if (color <= 0x00FFFFFFu) return;
  internal::Canvas canvas(hDC, rc);
  cairo_t* cr = canvas.cr();
  SetColor(cr, color);
  // A size of 0 or less fills the rounded shape instead of outlining it.
  if (size <= 0) {
    RoundRectPath(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, width, height);
    cairo_fill(cr);
    return;
  }
  const double half = size / 2.0;
  cairo_set_line_width(cr, size);
  RoundRectPath(cr, rc.left + half, rc.top + half, rc.right - rc.left - size,
                rc.bottom - rc.top - size, width, height);
  cairo_stroke(cr);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color) {
  if (color <= 0x00FFFFFFu || size <= 0) return;
  // The canvas area is the line's bounding box widened by size on every side, so the whole stroke
  // lands in the offscreen copy.
  RECT area{std::min(rc.left, rc.right) - size, std::min(rc.top, rc.bottom) - size,
            std::max(rc.left, rc.right) + size, std::max(rc.top, rc.bottom) + size};
  internal::Canvas canvas(hDC, area);
  cairo_t* cr = canvas.cr();
  SetColor(cr, color);
  cairo_set_line_width(cr, size);
  // The half-pixel offsets centre the line on pixel centres.
  cairo_move_to(cr, rc.left + 0.5, rc.top + 0.5);
  cairo_line_to(cr, rc.right + 0.5, rc.bottom + 0.5);
  cairo_stroke(cr);
}

// Draws the rcBmpPart part of the image into rc as a nine-part grid that uses rcCorners as the
// corner sizes. The result is clipped to where rc meets rcPaint and faded by fade/255, and the
// unnamed bool is not used. With corners of 10, a source of 0..30 and rc of 0..100, source columns
// {0,10,20,30} map to {0,10,90,100}. With zero corners only the middle part draws. Tiling and hole
// affect only the middle.
void CRenderEngine::DrawImage(HDC hDC, const TImageInfo* image, const RECT& rc, const RECT& rcPaint,
                              const RECT& rcBmpPart, const RECT& rcCorners, bool, BYTE fade,
                              bool hole, bool xtiled, bool ytiled) {
  if (image == nullptr || image->surface == nullptr || fade == 0) return;
  RECT area;
  if (!IntersectRect(&area, &rc, &rcPaint)) return;
  internal::Canvas canvas(hDC, area);
  cairo_t* cr = canvas.cr();
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  const double alpha = fade / 255.0;
  const RECT& s = rcBmpPart;
  const RECT& c = rcCorners;
  // Nine parts: the corners keep their size, the edges stretch one way, the middle both.
  const LONG sx[4] = {s.left, s.left + c.left, s.right - c.right, s.right};
  const LONG sy[4] = {s.top, s.top + c.top, s.bottom - c.bottom, s.bottom};
  const LONG dx[4] = {rc.left, rc.left + c.left, rc.right - c.right, rc.right};
  const LONG dy[4] = {rc.top, rc.top + c.top, rc.bottom - c.bottom, rc.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const bool middle = row == 1 && col == 1;
      if (middle && hole) continue;
      Blit(cr, internal::CairoSurface(*image), RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
           RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]}, alpha, middle && xtiled,
           middle && ytiled);
    }
  }
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& rcItem,
                                    const RECT& rcPaint, const wchar_t* image,
                                    const wchar_t* modify) {
  // image is applied first and modify over it, so modify's keys win.
  if (image == nullptr || *image == 0) return false;
  TDrawInfo info;
  ApplyImageString(info, image);
  ApplyImageString(info, modify);
  if (info.sFile.IsEmpty()) return false;
  const TImageInfo* picture = nullptr;
  std::unique_ptr<TImageInfo> own;
  // With a manager the picture comes from its image lookup. Without one the resource is loaded and
  // decoded on each call, and it is freed when own leaves scope.
  if (manager != nullptr) {
    picture = manager->GetImageEx(info.sFile, info.sResType, info.dwMask);
  } else {
    std::string bytes;
    if (CPaintManagerUI::LoadResource(info.sFile, bytes))
      own = internal::DecodeImage(bytes, info.dwMask, internal::PictureBoundOf(info.sFile));
    picture = own.get();
  }
  if (picture == nullptr) return false;
  // dest is relative to rcItem and cut at rcItem's right and bottom edges, and source is cut at
  // the picture's size.
  RECT rcDest = info.bHasDest ? OffsetIn(rcItem, info.rcDest) : rcItem;
  if (info.bHasDest) {
    rcDest.right = std::min(rcDest.right, rcItem.right);
    rcDest.bottom = std::min(rcDest.bottom, rcItem.bottom);
  }
  RECT rcSource = info.bHasSource ? info.rcSource : RECT{0, 0, picture->nX, picture->nY};
  rcSource.right = std::min<LONG>(rcSource.right, picture->nX);
  rcSource.bottom = std::min<LONG>(rcSource.bottom, picture->nY);
  DrawImage(hDC, picture, rcDest, rcPaint, rcSource, info.rcCorner, picture->alphaChannel,
            info.uFade, info.bHole, info.bXTiled, info.bYTiled);
  // Returns true once a picture was found, even if clipping left nothing to draw.
  return true;
}

// With DT_CALCRECT it only measures: rc keeps its left and top and gets its right and bottom from
// the laid-out size, and hDC and textColor are not used.
void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, const wchar_t* text,
                             DWORD textColor, int iFont, UINT style) {
  if (text == nullptr) return;
  if (style & DT_CALCRECT) {
    PangoLayout* layout = MakeLayout(MeasureContext(), manager, rc, text, iFont, style);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    rc.right = rc.left + w;
    rc.bottom = rc.top + h;
    return;
  }
  // Drawing needs non-empty text and a non-empty rect.
  if (*text == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
  internal::Canvas canvas(hDC, rc);
  cairo_t* cr = canvas.cr();
  PangoLayout* layout = MakeLayout(cr, manager, rc, text, iFont, style);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  double x = rc.left;
  double y = rc.top;
  // A layout with a width, from wrapping or ellipsis, is aligned by pango within that width;
  // otherwise the offset is computed here, so 40-pixel text centred in a width of 100 starts 30
  // pixels in. DT_CENTER wins over DT_RIGHT, and DT_VCENTER wins over DT_BOTTOM.
  if (pango_layout_get_width(layout) > 0) {
    pango_layout_set_alignment(layout, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_LEFT);
  } else if (style & DT_CENTER) {
    x += (width - w) / 2;
  } else if (style & DT_RIGHT) {
    x += width - w;
  }
  if (style & DT_VCENTER)
    y += (height - h) / 2;
  else if (style & DT_BOTTOM)
    y += height - h;
  if (!(style & DT_NOCLIP)) {
    cairo_rectangle(cr, rc.left, rc.top, width, height);
    cairo_clip(cr);
  }
  // Text colours are drawn opaque whatever their alpha byte says, as the system draws text.
  SetColor(cr, textColor, false);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* manager, const wchar_t* text, int iFont,
                                UINT style) {
  // The box is measured from (0,0), so its right and bottom are the size. The width of 9999 keeps
  // MakeLayout from wrapping.
  RECT rc{0, 0, 9999, 9999};
  DrawText(hDC, manager, rc, text, 0, iFont, style | DT_CALCRECT);
  return SIZE{rc.right, rc.bottom};
}

}  // namespace DuiLib
