// The codec folder's splitter: the layer's media splitter (libavformat) over a byte-stream pin.
#include "SystemFilters.h"
#include "dshow/ServerEntry.h"

namespace {

// {171252A0-8820-4AFE-9DF8-5C92B2D66B04}
constexpr CLSID kClass = {
    0x171252A0, 0x8820, 0x4AFE, {0x9D, 0xF8, 0x5C, 0x92, 0xB2, 0xD6, 0x6B, 0x04}};

CUnknown* Create(LPUNKNOWN, HRESULT* result) {
  return dshow::NewMediaSplitter(kClass, L"Codec Splitter", result);
}

}  // namespace

CFactoryTemplate g_Templates[] = {{L"Codec Splitter", &kClass, Create, nullptr, nullptr}};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
