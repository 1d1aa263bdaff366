// Arbitrary bytes as a skin layout: every element is walked and its attributes read, then one
// attribute is written into one element and the text read back. The first byte picks the
// element; the rest is the document. Crashes, sanitizer reports and broken invariants all stop
// the run.
#include <cstdint>
#include <functional>
#include <string>

#include "XmlDocument.h"
#include "win32/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Calls visit with each element's number in document order, the element being current.
int Walk(CXmlDocument& doc, const std::function<void(int)>& visit) {
  int count = 0;
  std::function<void(int)> level = [&](int depth) {
    while (doc.FindElem()) {
      visit(count++);
      doc.GetAttrib(L"name");
      // Deeper than any layout; the walk itself must not exhaust the stack.
      if (depth < 200 && doc.IntoElem()) {
        level(depth + 1);
        doc.OutOfElem();
      }
    }
  };
  doc.ResetPos();
  level(0);
  return count;
}

constexpr wchar_t kName[] = L"fuzzattr";
constexpr wchar_t kValue[] = L"a \"b\" <歌> & 'c'";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::wstring text =
      win32::FromUtf8(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  CXmlDocument doc;
  const bool wellFormed = doc.SetDocText(text);
  doc.GetResult();
  const int count = Walk(doc, [](int) {});
  if (count == 0) return 0;
  const int chosen = data[0] % count;
  bool written = false;
  Walk(doc, [&](int k) {
    if (k == chosen) written = doc.SetAttrib(kName, kValue);
  });
  Check(written);
  // What was written is what a new reader of the text finds, and nothing else was broken.
  CXmlDocument again;
  Check(again.SetDocText(doc.GetDoc()) == wellFormed || !wellFormed);
  if (!wellFormed) return 0;
  Check(Walk(again, [&](int k) {
          if (k == chosen) Check(again.GetAttrib(kName) == kValue);
        }) == count);
  return 0;
}
