# Run by cvtb_embed_resource(): writes a C++ file that registers INPUT's bytes as resource ID
# of type TYPE of the module it is linked into.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.
#include \"win32/Resource.h\"

namespace {

const unsigned char kBytes[${size} + 1] = {
${bytes}};

struct Registrar {
  Registrar() { win32::RegisterResource(kBytes, ${ID}, L\"${TYPE}\", kBytes, ${size}); }
} registrar;

}  // namespace
")
