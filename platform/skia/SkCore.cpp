// Reference counts, flattening, masks, typefaces, shaders, paints and bitmaps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "skia/SkBitmap.h"
#include "skia/SkFlattenable.h"
#include "skia/SkMaskFilter.h"
#include "skia/SkPaint.h"
#include "skia/SkShader.h"
#include "skia/SkTypeface.h"
#include "win32/Strings.h"

SkRefCnt::~SkRefCnt() = default;

// Channels are scaled by alpha, rounded to nearest: 0x80FF0000 gives alpha 128 and red (255 * 128
// + 127) / 255 = 128, so 0x80800000.
SkPMColor SkPreMultiplyColor(SkColor c) {
  const unsigned a = SkColorGetA(c);
  auto mul = [a](unsigned v) { return (v * a + 127) / 255; };
  return (a << 24) | (mul(SkColorGetR(c)) << 16) | (mul(SkColorGetG(c)) << 8) | mul(SkColorGetB(c));
}

// ---- flattening

void SkWriteBuffer::writeUInt(uint32_t value) {
  // Four bytes, least significant first, whatever the host's byte order.
  for (int i = 0; i < 4; ++i) fData.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void SkWriteBuffer::writeString(const std::string& text) {
  // A 32-bit length, then the bytes with no terminator.
  writeUInt(static_cast<uint32_t>(text.size()));
  fData.insert(fData.end(), text.begin(), text.end());
}

SkReadBuffer::SkReadBuffer(const void* data, size_t size)
    : fData(static_cast<const uint8_t*>(data)), fSize(data == nullptr ? 0 : size) {}

uint32_t SkReadBuffer::readUInt() {
  // fPos never passes fSize, so the unsigned difference cannot wrap. A short read marks the buffer
  // invalid and moves to its end, so every later read fails too and answers 0 or empty.
  if (fSize - fPos < 4) {
    fValid = false;
    fPos = fSize;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(fData[fPos + i]) << (8 * i);
  fPos += 4;
  return v;
}

std::string SkReadBuffer::readString() {
  const uint32_t n = readUInt();
  // The length must have been read validly and must fit in what remains.
  if (!fValid || fSize - fPos < n) {
    fValid = false;
    fPos = fSize;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(fData + fPos), n);
  fPos += n;
  return s;
}

namespace {
// Function-local statics are built on first use, so registration from other static initialisers
// finds them ready.
std::mutex& FactoriesMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, SkFlattenable::Factory>& Factories() {
  static std::map<std::string, SkFlattenable::Factory> factories;
  return factories;
}
}  // namespace

void SkFlattenable::flatten(SkWriteBuffer&) const {}

void SkFlattenable::Register(const char name[], Factory factory) {
  if (name == nullptr || factory == nullptr) return;
  std::lock_guard lock(FactoriesMutex());
  // Registering a name again replaces its factory; a null name or factory is ignored.
  Factories()[name] = factory;
}

SkFlattenable::Factory SkFlattenable::NameToFactory(const char name[]) {
  if (name == nullptr) return nullptr;
  std::lock_guard lock(FactoriesMutex());
  auto it = Factories().find(name);
  return it == Factories().end() ? nullptr : it->second;
}

std::vector<uint8_t> SkFlattenable::Serialize(const SkFlattenable& obj) {
  SkWriteBuffer buffer;
  // The type name comes first, for the reader to choose a factory, then whatever the object's
  // flatten writes.
  buffer.writeString(obj.getTypeName());
  obj.flatten(buffer);
  return buffer.data();
}

SkFlattenable* SkFlattenable::Deserialize(const void* data, size_t size) {
  SkReadBuffer buffer(data, size);
  const std::string name = buffer.readString();
  // An unreadable or unregistered name gives null.
  Factory factory = buffer.isValid() ? NameToFactory(name.c_str()) : nullptr;
  if (factory == nullptr) return nullptr;
  SkFlattenable* obj = factory(buffer);
  // An object whose factory read past the data is dropped through unref, so truncated data gives
  // null; bytes left after the factory's reads are not checked.
  if (obj != nullptr && !buffer.isValid()) {
    obj->unref();
    return nullptr;
  }
  return obj;
}

// ---- masks

uint8_t* SkMask::AllocImage(size_t size) { return static_cast<uint8_t*>(std::calloc(size, 1)); }
// std::free pairs with AllocImage's zero-filled calloc.
void SkMask::FreeImage(void* image) { std::free(image); }

// One shared matrix, built on first use by the default constructor.
const SkMatrix& SkMatrix::I() {
  static const SkMatrix identity;
  return identity;
}

// ---- typefaces

SkTypeface* SkTypeface::CreateFromName(const char familyName[], Style style) {
  // A null family name becomes an empty one.
  return new SkTypeface(familyName == nullptr ? std::string() : std::string(familyName), style);
}

void SkLOGFONTFromTypeface(const SkTypeface* face, LOGFONTW* lf) {
  if (lf == nullptr) return;
  // Zeroing first keeps the face name terminated; a null face gives a normal, upright font with an
  // empty name.
  std::memset(lf, 0, sizeof(*lf));
  lf->lfWeight = face != nullptr && face->isBold() ? FW_BOLD : FW_NORMAL;
  lf->lfItalic = face != nullptr && face->isItalic() ? 1 : 0;
  lf->lfCharSet = DEFAULT_CHARSET;
  if (face == nullptr) return;
  const std::wstring name = win32::FromUtf8(face->familyName());
  // Longer names are cut to LF_FACESIZE - 1 characters, leaving room for the terminating zero.
  const size_t n = std::min<size_t>(name.size(), LF_FACESIZE - 1);
  std::wmemcpy(lf->lfFaceName, name.data(), n);
}

// ---- shaders

SkShader* SkGradientShader::CreateLinear(const SkPoint pts[2], const SkColor colors[],
                                         const SkScalar pos[], int count, SkShader::TileMode mode) {
  // Null points or colours, or fewer than two colours, give no shader.
  if (pts == nullptr || colors == nullptr || count < 2) return nullptr;
  auto* shader = new SkShader();
  shader->fPoints[0] = pts[0];
  shader->fPoints[1] = pts[1];
  shader->fMode = mode;
  for (int i = 0; i < count; ++i) {
    // Without positions the stops are evenly spaced: three colours sit at 0, 0.5 and 1.
    const SkScalar at = pos != nullptr ? pos[i] : static_cast<SkScalar>(i) / (count - 1);
    shader->fStops.push_back({at, colors[i]});
  }
  return shader;
}

// ---- paints

SkPaint::SkPaint(const SkPaint& other)
    : fColor(other.fColor),
      fAntiAlias(other.fAntiAlias),
      fStyle(other.fStyle),
      fStrokeWidth(other.fStrokeWidth),
      fHinting(other.fHinting),
      fTextSize(other.fTextSize),
      fEncoding(other.fEncoding),
      fMode(other.fMode),
      fTypeface(SkSafeRef(other.fTypeface)),
      fShader(SkSafeRef(other.fShader)),
      fMaskFilter(SkSafeRef(other.fMaskFilter)) {}

// The setters reference the other paint's objects and drop this one's, so each paint holds its own
// references.
SkPaint& SkPaint::operator=(const SkPaint& other) {
  if (this == &other) return *this;
  fColor = other.fColor;
  fAntiAlias = other.fAntiAlias;
  fStyle = other.fStyle;
  fStrokeWidth = other.fStrokeWidth;
  fHinting = other.fHinting;
  fTextSize = other.fTextSize;
  fEncoding = other.fEncoding;
  fMode = other.fMode;
  setTypeface(other.fTypeface);
  setShader(other.fShader);
  setMaskFilter(other.fMaskFilter);
  return *this;
}

SkPaint::~SkPaint() {
  SkSafeUnref(fTypeface);
  SkSafeUnref(fShader);
  SkSafeUnref(fMaskFilter);
}

namespace {
template <typename T>
T* Assign(T*& slot, T* value) {
  // The new value is referenced before the old is released, so reassigning the object already in
  // the slot never drops its count to zero.
  SkSafeRef(value);
  SkSafeUnref(slot);
  slot = value;
  return value;
}
}  // namespace

SkTypeface* SkPaint::setTypeface(SkTypeface* face) { return Assign(fTypeface, face); }
SkShader* SkPaint::setShader(SkShader* shader) { return Assign(fShader, shader); }
SkMaskFilter* SkPaint::setMaskFilter(SkMaskFilter* filter) { return Assign(fMaskFilter, filter); }

// ---- bitmaps

void SkBitmap::setConfig(Config config, int width, int height, size_t rowBytes) {
  // Earlier pixels and settings go first, so an invalid config, width or height leaves an empty
  // bitmap; rows are at least width * 4 bytes.
  reset();
  if (config == kNo_Config || width <= 0 || height <= 0) return;
  fConfig = config;
  fWidth = width;
  fHeight = height;
  fRowBytes =
      rowBytes >= static_cast<size_t>(width) * 4 ? rowBytes : static_cast<size_t>(width) * 4;
}

void SkBitmap::setPixels(void* pixels) {
  fStorage.reset();
  // Owned storage is released and the pixels stay the caller's; a bitmap without dimensions keeps
  // no pointer.
  fPixels = empty() ? nullptr : pixels;
}

bool SkBitmap::allocPixels() {
  if (empty()) return false;
  // Zero-initialised storage of getSize() bytes, held by a shared pointer.
  fStorage = std::shared_ptr<uint8_t[]>(new uint8_t[getSize()]());
  fPixels = fStorage.get();
  return true;
}

void SkBitmap::reset() { *this = SkBitmap(); }

SkPMColor* SkBitmap::getAddr32(int x, int y) const {
  // Null without pixels or for any coordinate outside the bitmap.
  if (fPixels == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return nullptr;
  return reinterpret_cast<SkPMColor*>(static_cast<uint8_t*>(fPixels) + y * fRowBytes) + x;
}

SkColor SkBitmap::getColor(int x, int y) const {
  const SkPMColor* p = getAddr32(x, y);
  if (p == nullptr) return 0;
  const unsigned a = *p >> 24;
  // Fully transparent pixels answer 0, since their colour cannot be recovered.
  if (a == 0) return 0;
  // Unpremultiplies with rounding, capped at 255: 0x80800000 gives alpha 128 and red (128 * 255 +
  // 64) / 128 = 255.
  auto un = [a](unsigned v) { return std::min(255u, (v * 255 + a / 2) / a); };
  return SkColorSetARGB(a, un((*p >> 16) & 0xFF), un((*p >> 8) & 0xFF), un(*p & 0xFF));
}

// const covers the bitmap's settings; the pixels it points to are still written.
void SkBitmap::eraseColor(SkColor color) const {
  if (fPixels == nullptr) return;
  const SkPMColor pm = SkPreMultiplyColor(color);
  for (int y = 0; y < fHeight; ++y) {
    auto* row = reinterpret_cast<SkPMColor*>(static_cast<uint8_t*>(fPixels) + y * fRowBytes);
    for (int x = 0; x < fWidth; ++x) row[x] = pm;
  }
}

bool SkBitmap::copyTo(SkBitmap* dst, Config config) const {
  if (dst == nullptr || fPixels == nullptr || config != kARGB_8888_Config) return false;
  SkBitmap copy;
  // The copy gets fresh storage written at its own row stride, only 32-bit ARGB is supported, and
  // dst is replaced only after every row is copied.
  copy.setConfig(config, fWidth, fHeight);
  if (!copy.allocPixels()) return false;
  for (int y = 0; y < fHeight; ++y)
    std::memcpy(static_cast<uint8_t*>(copy.fPixels) + y * copy.fRowBytes,
                static_cast<const uint8_t*>(fPixels) + y * fRowBytes,
                static_cast<size_t>(fWidth) * 4);
  *dst = copy;
  return true;
}
