// The codec folder's video decoder: the layer's media video decoder (every libavcodec codec).
#include "SystemFilters.h"
#include "dshow/ServerEntry.h"

namespace {

// {EE30215D-164F-4A92-A4EB-9D4C13390F9F}
constexpr CLSID kClass = {
    0xEE30215D, 0x164F, 0x4A92, {0xA4, 0xEB, 0x9D, 0x4C, 0x13, 0x39, 0x0F, 0x9F}};

CUnknown* Create(LPUNKNOWN, HRESULT* result) {
  return dshow::NewMediaVideoDecoder(kClass, L"Codec Video Decoder", result);
}

}  // namespace

CFactoryTemplate g_Templates[] = {{L"Codec Video Decoder", &kClass, Create, nullptr, nullptr}};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
