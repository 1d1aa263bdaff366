/*
 * Draws lyrics onto a Skia canvas through a list of layers chosen by the render style: a karaoke
 * layer alone, or a back layer beneath a vertical lyric layer. It owns the lyric, the typeface and
 * the layers, and it builds text bitmaps by colouring a glyph mask and, on the full path, adding a
 * black outline and a black glow. Changing the lyric, the font or the colours clears every cached
 * bitmap: each line's, the tip's and each layer's. A tip, while set, replaces the main layer and
 * is centred on the canvas. The width helpers turn a play tick into the distance the played colour
 * has reached along a line.
 */
#include "MusicRender.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "BackLayer.h"
#include "DIBCanvas.h"
#include "KalaOkLayer.h"
#include "TextBitmap.h"
#include "VertLyricLayer.h"
#include "skia/SkShader.h"

namespace velnor_ui {

const int MusicRender::cDragPixelPerSec = 2;

IRenderLayer::~IRenderLayer() = default;
// A layer without caches need not override this.
void IRenderLayer::ClearCache() {}

namespace {

// The coloured text layer: the colours (flat or a top-to-bottom gradient) given the glyph mask.
HBITMAP MakeTextLayer(const std::vector<SkColor>& colors, const AlphaMask& mask, MaskSize size) {
  // Callers read a null result as no bitmap and leave their output empty.
  if (mask.empty()) return nullptr;
  DIBCanvas fill(size.w, size.h);
  // One colour gives a flat fill; two or more give a gradient from the top row to the bottom row,
  // spaced evenly because no positions are passed.
  if (colors.size() == 1) {
    fill.drawColor(colors[0]);
  } else if (colors.size() >= 2) {
    const SkPoint pts[2] = {{0, 0}, {0, SkIntToScalar(size.h)}};
    SkPaint gradient;
    gradient.setAntiAlias(true);
    // setShader takes its own reference, so unref drops the creation reference and leaves the
    // paint as the only owner.
    gradient
        .setShader(SkGradientShader::CreateLinear(pts, colors.data(), nullptr,
                                                  static_cast<int>(colors.size()),
                                                  SkShader::kClamp_TileMode))
        ->unref();
    fill.drawRect(SkRect::MakeWH(SkIntToScalar(size.w), SkIntToScalar(size.h)), gradient);
  }
  InvertAlphaChannel(fill.GetHBITMAP());
  return FillMaskWithPattern(mask, size, fill.GetHBITMAP());
}

// Copies a layer into out, with pad transparent rows above and below.
void LayerToBitmap(HBITMAP layer, MaskSize size, int pad, SkBitmap* out) {
  DIBCanvas canvas(size.w, size.h);
  canvas.DrawHBitmap(layer, 0, 0);
  if (pad <= 0) {
    canvas.CopyTo(*out);
    return;
  }
  SkBitmap padded;
  // The padded bitmap is 2 * pad rows taller, and each source row is copied pad rows down, 4 bytes
  // per pixel.
  padded.setConfig(SkBitmap::kARGB_8888_Config, size.w, size.h + 2 * pad);
  if (!padded.allocPixels()) return;
  for (int y = 0; y < size.h; ++y)
    std::memcpy(padded.getAddr32(0, y + pad), canvas.GetBitmap().getAddr32(0, y),
                static_cast<size_t>(size.w) * 4);
  *out = padded;
}

}  // namespace

// The constructor calls InnerSetRenderStyle directly, because SetRenderStyle would skip the build
// when the style equals the one already stored.
MusicRender::MusicRender(RenderStyle style) : renderStyle(style) { InnerSetRenderStyle(style); }

MusicRender::~MusicRender() {
  // SetLyric(nullptr) deletes the owned lyric before the layers go.
  SetLyric(nullptr);
  for (IRenderLayer* layer : layers) delete layer;
  layers.clear();
  SkSafeUnref(typeface);
}

void MusicRender::SetRenderStyle(RenderStyle style) {
  if (style != renderStyle) InnerSetRenderStyle(style);
}

void MusicRender::InnerSetRenderStyle(RenderStyle style) {
  // The old layers are deleted and mainLayer is cleared first, so a style other than these two
  // leaves no layers and no main layer.
  for (IRenderLayer* layer : layers) delete layer;
  layers.clear();
  mainLayer = nullptr;
  renderStyle = style;
  if (style == kStyleKalaOk) {
    mainLayer = new KalaOkLayer(this);
    AddLayer(mainLayer);
  } else if (style == kStyleVertLyric) {
    // The back layer is added first: Draw goes through the layers in order, so it paints beneath,
    // and GetBackLayer looks for it at the front.
    AddLayer(new BackLayer(this));
    mainLayer = new VertLyricLayer(this);
    AddLayer(mainLayer);
  }
}

void MusicRender::AddLayer(IRenderLayer* layer) {
  if (layer != nullptr) layers.push_back(layer);
}

// Null when there is no main layer or when it is of the other kind.
KalaOkLayer* MusicRender::GetKalaOkLayer() const { return dynamic_cast<KalaOkLayer*>(mainLayer); }

VertLyricLayer* MusicRender::GetVertLyricLayer() const {
  return dynamic_cast<VertLyricLayer*>(mainLayer);
}

BackLayer* MusicRender::GetBackLayer() const {
  if (renderStyle != kStyleVertLyric || layers.empty()) return nullptr;
  return dynamic_cast<BackLayer*>(layers.front());
}

void MusicRender::SetLyric(Lyric* newLyric) {
  // Passing the current lyric again returns early, so it is not deleted. Otherwise this object
  // takes ownership of newLyric and deletes the old one.
  if (newLyric == lyric) return;
  delete lyric;
  lyric = newLyric;
  playTick = 0;
  ClearCache();
}

void MusicRender::SetLyricOffset(int ms) {
  // The offset is stored in the lyric itself, so it goes with the lyric when SetLyric replaces it.
  if (lyric != nullptr) lyric->offset = ms;
}

void MusicRender::SetFontTypeface(const std::string& utf8Name, SkTypeface::Style style) {
  // The new face is created before the old one is released, and the caches are cleared because
  // they were drawn with the old face.
  SkTypeface* face = SkTypeface::CreateFromName(utf8Name.c_str(), style);
  SkSafeUnref(typeface);
  typeface = face;
  ClearCache();
}

void MusicRender::SetFontPlayInfo(const std::vector<SkColor>& unplayed, float size,
                                  const std::vector<SkColor>& played, float playedSize) {
  unplayedColors = unplayed;
  textSize = size;
  playedColors = played;
  playedTextSize = playedSize;
  ClearCache();
}

void MusicRender::SetTip(const std::wstring& text) {
  // The same text keeps its cached bitmap.
  if (text == tipCache.text) return;
  tipCache.text = text;
  ClearSimpleTextCache(tipCache);
}

void MusicRender::Start() {
  for (IRenderLayer* layer : layers) layer->Start();
}
void MusicRender::Pause() {
  for (IRenderLayer* layer : layers) layer->Pause();
}
void MusicRender::Resume() {
  for (IRenderLayer* layer : layers) layer->Resume();
}
void MusicRender::Stop() {
  for (IRenderLayer* layer : layers) layer->Stop();
}

void MusicRender::DoPaint(SkCanvas* canvas) {
  if (canvas == nullptr) return;
  const bool wasEnabled = mainLayer != nullptr && mainLayer->enabled;
  // While a tip is set, the main layer is switched off for this draw so the tip replaces the
  // lyric; its earlier state is restored right after.
  if (mainLayer != nullptr && !tipCache.text.empty()) mainLayer->enabled = false;
  Draw(canvas, playTick);
  if (mainLayer != nullptr) mainLayer->enabled = wasEnabled;
  // No tip is drawn when the caller had already disabled the main layer.
  if (tipCache.text.empty() || (mainLayer != nullptr && !wasEnabled)) return;
  if (tipCache.bitmap.empty()) CreateSimpleTextCache(tipCache, playedTextSize, unplayedColors);
  if (tipCache.bitmap.empty()) return;
  // The tip is centred: a 400-pixel-wide canvas and a 100-pixel bitmap give x = 150.
  const SkScalar x = (width - tipCache.bitmap.width()) / 2.0f;
  const SkScalar y = (height - tipCache.bitmap.height()) / 2.0f;
  if (alpha != 255) {
    SkPaint paint;
    // As with the shader, the paint holds its own reference, so the creation reference is dropped.
    paint.setMaskFilter(new SimpleAlphaMaskFilter(alpha))->unref();
    canvas->drawBitmap(tipCache.bitmap, x, y, &paint);
  } else {
    canvas->drawBitmap(tipCache.bitmap, x, y);
  }
}

void MusicRender::Draw(SkCanvas* canvas, int tick) {
  for (IRenderLayer* layer : layers)
    if (layer->enabled) layer->Draw(canvas, tick);
}

int MusicRender::GetLyricLineIndex(int tick) const {
  // Returns -1 with no lyric or no lines; the time checked is the tick plus the lyric's offset.
  if (lyric == nullptr || lyric->lines.empty()) return -1;
  const int t = SaturatedSum(tick, lyric->offset);
  for (size_t i = 0; i < lyric->lines.size(); ++i)
    if (t < lyric->lines[i].End()) return static_cast<int>(i);
  return static_cast<int>(lyric->lines.size()) - 1;
}

float MusicRender::GetLyricLineSep(const LyricLine& line, int tick, bool played,
                                   const std::vector<float>* widths) const {
  const std::vector<float>& items =
      widths != nullptr ? *widths : (played ? line.cache.playedWidths : line.cache.unplayedWidths);
  // The slanted last glyph reaches past its advance.
  const float extra =
      typeface != nullptr && typeface->isItalic() ? 1.5f * (played ? playedTextSize : textSize) : 0;
  // The elapsed time is counted from the line's start, including the lyric's offset.
  const int e = tick + (lyric != nullptr ? lyric->offset : 0) - line.start;
  float sum = 0;
  for (size_t k = 0; k < line.words.size(); ++k) {
    const LyricWord& word = line.words[k];
    float w = k < items.size() ? items[k] : 0;
    if (k + 1 == line.words.size()) w += extra;
    if (e < word.offset) return sum;
    // For example, a 40-pixel word with offset 1000 and duration 500 at e = 1250 adds 40 * 250 /
    // 500 = 20. A word of duration 0 never reaches the division, because e >= offset already rules
    // this branch out.
    if (e < word.offset + word.duration)
      return sum + w * static_cast<float>(e - word.offset) / static_cast<float>(word.duration);
    sum += w;
  }
  return sum;
}

void MusicRender::CharWidthsToItemWidths(std::vector<float>& out,
                                         const std::vector<float>& charWidths,
                                         const LyricLine& line) const {
  // Character widths are summed word by word in text order: words "ab" and "c" with widths 3, 4, 5
  // give 7 and 5. Characters beyond the width list add nothing.
  out.assign(line.words.size(), 0.0f);
  size_t pos = 0;
  for (size_t k = 0; k < line.words.size(); ++k)
    for (size_t c = 0; c < line.words[k].text.size(); ++c, ++pos)
      if (pos < charWidths.size()) out[k] += charWidths[pos];
}

SkPaint MusicRender::TextPaint(float size) const {
  SkPaint paint;
  paint.setTypeface(typeface);
  paint.setTextSize(size);
  paint.setHinting(SkPaint::kSlight_Hinting);
  return paint;
}

void MusicRender::CreateSimpleTextCache(SimpleTextCache& cache, float size,
                                        const std::vector<SkColor>& colors) {
  // The widths are sized to the text even when it is empty, and the old bitmap is dropped before
  // anything is built.
  cache.widths.assign(cache.text.size(), 0.0f);
  cache.bitmap.reset();
  if (cache.text.empty()) return;
  const SkPaint paint = TextPaint(size);
  const float strength = 0.15f;
  // The glow strength is set only in the vertical style; sampleTextDraw picks the path without an
  // outline or a glow.
  const float* glow = renderStyle == kStyleVertLyric ? &strength : nullptr;
  if (sampleTextDraw)
    InnerCreateSampleTextBitmap(&cache.bitmap, paint, colors, cache.text, cache.widths, 0, 2, glow);
  else
    InnerCreateTextBitmap(&cache.bitmap, paint, colors, cache.text, cache.widths, 0, 2, glow);
}

void MusicRender::ClearSimpleTextCache(SimpleTextCache& cache) {
  cache.widths.clear();
  cache.bitmap.reset();
}

void MusicRender::ClearCache() {
  if (lyric != nullptr)
    for (LyricLine& line : lyric->lines) line.cache.Clear();
  ClearSimpleTextCache(tipCache);
  for (IRenderLayer* layer : layers) layer->ClearCache();
}

// The glow passes and strength are ignored, so this path draws only the coloured glyphs.
void MusicRender::InnerCreateSampleTextBitmap(SkBitmap* out, const SkPaint& paint,
                                              const std::vector<SkColor>& colors,
                                              const std::wstring& text, std::vector<float>& widths,
                                              int pad, int, const float*) {
  if (out == nullptr) return;
  TextMask mask = CreateTextMask(paint, text);
  CreateSampleTextBitmap(out, colors, mask, pad);
  // The widths are taken only after the bitmap is built, because the mask is still read until
  // then.
  widths = std::move(mask.widths);
}

TextMask MusicRender::CreateTextMask(const SkPaint& paint, const std::wstring& text) const {
  TextMask m;
  m.mask = CreateTextAlphaMask(text, paint.getTypeface(), paint.getTextSize(), m.widths, m.size);
  return m;
}

void MusicRender::CreateSampleTextBitmap(SkBitmap* out, const std::vector<SkColor>& colors,
                                         const TextMask& mask, int pad) const {
  if (out == nullptr) return;
  out->reset();
  HBITMAP layer = MakeTextLayer(colors, mask.mask, mask.size);
  if (layer == nullptr) return;
  LayerToBitmap(layer, mask.size, pad, out);
  DeleteObject(layer);
}

void MusicRender::InnerCreateTextBitmap(SkBitmap* out, const SkPaint& paint,
                                        const std::vector<SkColor>& colors,
                                        const std::wstring& text, std::vector<float>& widths,
                                        int pad, int glowPasses, const float* glowStrength) {
  if (out == nullptr) return;
  out->reset();
  MaskSize size;
  const AlphaMask mask =
      CreateTextAlphaMask(text, paint.getTypeface(), paint.getTextSize(), widths, size);
  HBITMAP layer = MakeTextLayer(colors, mask, size);
  if (layer == nullptr) return;

  // The text over a black edge.
  AlphaMask edge = mask;
  // The outline mask is a copy, so the glow below starts from the plain glyph mask.
  OutlineMask(edge, size);
  HBITMAP outline = CreateSolidMaskBitmap(edge, size);
  HBITMAP withOutline = MergeLayerBitmaps(outline, layer, 0, 0);
  DeleteObject(outline);
  DeleteObject(layer);
  layer = withOutline;

  // Then over a black glow that widens it on every side.
  const int passes = std::max(0, glowPasses);
  AlphaMask halo = mask;
  MaskSize haloSize = size;
  GlowMask(halo, haloSize, passes, glowStrength);
  HBITMAP glow = CreateSolidMaskBitmap(halo, haloSize);
  // The layer so far is merged at (passes, passes) over a glow mask widened by passes on every
  // side.
  HBITMAP withGlow = MergeLayerBitmaps(glow, layer, passes, passes);
  DeleteObject(glow);
  DeleteObject(layer);
  layer = withGlow;
  // The glyphs sit passes pixels further right inside the glow, so the first item's width grows by
  // that amount: 2 with the two passes used in CreateSimpleTextCache.
  if (!widths.empty()) widths[0] += static_cast<float>(passes);

  // haloSize, the widened size, is used so that the glow's edges are kept.
  if (layer != nullptr) LayerToBitmap(layer, haloSize, pad, out);
  DeleteObject(layer);
}

int MusicRender::GetLineHeight(float size) const {
  LOGFONTW lf;
  SkLOGFONTFromTypeface(typeface, &lf);
  // A negative GDI height asks for a character height of size pixels rather than a cell height.
  lf.lfHeight = -static_cast<LONG>(size);
  HFONT font = CreateFontIndirectW(&lf);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{};
  // The height of "Wg" covers both a capital and a descender.
  GetTextExtentPoint32W(dc, L"Wg", 2, &sz);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return sz.cy;
}

int MusicRender::CalcDragTick(int y) const {
  // For example, moving the pointer 10 pixels up from the anchor gives dragAnchorTick + 10 * 500 /
  // 2 = dragAnchorTick + 2500.
  return dragAnchorTick + (dragAnchorY - y) * 500 / cDragPixelPerSec;
}

}  // namespace velnor_ui
