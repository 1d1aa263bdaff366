/*
 * Everything here is inline value code except SkPreMultiplyColor and the SkRefCnt destructor.
 * Colours are packed and unpacked with shifts, scalars are floats rounded through std::floor, and
 * rectangles store edges rather than sizes, so width and height are computed on demand. Rectangles
 * are half-open, covering fLeft up to but not including fRight. An object deriving from SkRefCnt
 * starts with one reference owned by its creator, and SkSafeRef and SkSafeUnref let callers hold
 * or release a pointer that may be null without a check of their own.
 */
#pragma once
// Scalars, colours, points, rectangles and reference counting of the 2D canvas layer.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#define SK_API __attribute__((visibility("default")))

typedef float SkScalar;
// Unpremultiplied 0xAARRGGBB.
typedef uint32_t SkColor;
// Premultiplied 0xAARRGGBB: in memory (little-endian) the bytes blue, green, red, alpha.
typedef uint32_t SkPMColor;
typedef uint8_t SkAlpha;

// Components are shifted without masking, so each must already be in 0..255; a larger value would
// spill into the next channel up.
constexpr SkColor SkColorSetARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr unsigned SkColorGetA(SkColor c) { return (c >> 24) & 0xFF; }
constexpr unsigned SkColorGetR(SkColor c) { return (c >> 16) & 0xFF; }
constexpr unsigned SkColorGetG(SkColor c) { return (c >> 8) & 0xFF; }
constexpr unsigned SkColorGetB(SkColor c) { return c & 0xFF; }
SK_API SkPMColor SkPreMultiplyColor(SkColor c);

constexpr SkColor SK_ColorTRANSPARENT = 0x00000000;
constexpr SkColor SK_ColorBLACK = 0xFF000000;
constexpr SkColor SK_ColorWHITE = 0xFFFFFFFF;
constexpr SkColor SK_ColorRED = 0xFFFF0000;
constexpr SkColor SK_ColorGREEN = 0xFF00FF00;
constexpr SkColor SK_ColorBLUE = 0xFF0000FF;

#define SkIntToScalar(n) static_cast<SkScalar>(n)
inline int SkScalarFloorToInt(SkScalar x) { return static_cast<int>(std::floor(x)); }
// Halves round upward: 2.5 gives floor(3.0) = 3, and -2.5 gives floor(-2.0) = -2.
inline int SkScalarRoundToInt(SkScalar x) { return static_cast<int>(std::floor(x + 0.5f)); }

struct SkPoint {
  SkScalar fX;
  SkScalar fY;
  static SkPoint Make(SkScalar x, SkScalar y) { return SkPoint{x, y}; }
  void set(SkScalar x, SkScalar y) {
    fX = x;
    fY = y;
  }
  SkScalar x() const { return fX; }
  SkScalar y() const { return fY; }
};
inline SkPoint operator+(const SkPoint& a, const SkPoint& b) { return {a.fX + b.fX, a.fY + b.fY}; }

struct SkIPoint {
  int32_t fX;
  int32_t fY;
  static SkIPoint Make(int32_t x, int32_t y) { return SkIPoint{x, y}; }
};

struct SkIRect {
  int32_t fLeft;
  int32_t fTop;
  int32_t fRight;
  int32_t fBottom;
  static SkIRect MakeLTRB(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }
  static SkIRect MakeXYWH(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x, y, x + w, y + h};
  }
  static SkIRect MakeWH(int32_t w, int32_t h) { return {0, 0, w, h}; }
  int32_t width() const { return fRight - fLeft; }
  int32_t height() const { return fBottom - fTop; }
  // A rectangle with equal edges, such as MakeXYWH(5, 5, 0, 3), is empty, and so is one whose
  // right edge lies left of its left edge.
  bool isEmpty() const { return fLeft >= fRight || fTop >= fBottom; }
  void set(int32_t l, int32_t t, int32_t r, int32_t b) { *this = {l, t, r, b}; }
};

struct SkRect {
  SkScalar fLeft;
  SkScalar fTop;
  SkScalar fRight;
  SkScalar fBottom;
  static SkRect MakeLTRB(SkScalar l, SkScalar t, SkScalar r, SkScalar b) { return {l, t, r, b}; }
  static SkRect MakeXYWH(SkScalar x, SkScalar y, SkScalar w, SkScalar h) {
    return {x, y, x + w, y + h};
  }
  static SkRect MakeWH(SkScalar w, SkScalar h) { return {0, 0, w, h}; }
  static SkRect Make(const SkIRect& r) {
    return {SkIntToScalar(r.fLeft), SkIntToScalar(r.fTop), SkIntToScalar(r.fRight),
            SkIntToScalar(r.fBottom)};
  }
  SkScalar width() const { return fRight - fLeft; }
  SkScalar height() const { return fBottom - fTop; }
  // The test is written as a negated comparison so that a NaN edge, for which every comparison is
  // false, also counts as empty.
  bool isEmpty() const { return !(fLeft < fRight && fTop < fBottom); }
  void set(SkScalar l, SkScalar t, SkScalar r, SkScalar b) { *this = {l, t, r, b}; }
  void setXYWH(SkScalar x, SkScalar y, SkScalar w, SkScalar h) { *this = {x, y, x + w, y + h}; }
  void offset(SkScalar dx, SkScalar dy) {
    fLeft += dx;
    fRight += dx;
    fTop += dy;
    fBottom += dy;
  }
};

// Intrusive reference count: a new object holds one reference, unref() of the last deletes it.
class SK_API SkRefCnt {
 public:
  SkRefCnt() : fRefCnt(1) {}
  SkRefCnt(const SkRefCnt&) = delete;
  SkRefCnt& operator=(const SkRefCnt&) = delete;
  virtual ~SkRefCnt();
  void ref() const { fRefCnt.fetch_add(1, std::memory_order_relaxed); }
  // The acquire-release decrement makes every holder's earlier writes visible to the thread that
  // drops the last reference before it deletes the object; ref needs only relaxed ordering because
  // it can never bring the count to zero.
  void unref() const {
    if (fRefCnt.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t getRefCnt() const { return fRefCnt.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<int32_t> fRefCnt;
};

template <typename T>
T* SkSafeRef(T* obj) {
  if (obj != nullptr) obj->ref();
  return obj;
}
template <typename T>
void SkSafeUnref(T* obj) {
  if (obj != nullptr) obj->unref();
}
