// The codec folder's audio decoder: the layer's media audio decoder (every libavcodec codec).
#include "SystemFilters.h"
#include "dshow/ServerEntry.h"

namespace {

// {E8E73B6B-4CB3-44A4-BE99-4F7BCB96E491}
constexpr CLSID kClass = {
    0xE8E73B6B, 0x4CB3, 0x44A4, {0xBE, 0x99, 0x4F, 0x7B, 0xCB, 0x96, 0xE4, 0x91}};

CUnknown* Create(LPUNKNOWN, HRESULT* result) {
  return dshow::NewMediaAudioDecoder(kClass, L"Codec Audio Decoder", result);
}

}  // namespace

CFactoryTemplate g_Templates[] = {{L"Codec Audio Decoder", &kClass, Create, nullptr, nullptr}};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
