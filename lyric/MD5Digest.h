#pragma once
// The 16-byte MD5 digest the lyric header's hash is made from.

namespace base {

struct MD5Digest {
  unsigned char a[16];
};

}  // namespace base
