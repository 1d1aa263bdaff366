#include "com/Ole.h"

namespace {
thread_local int t_oleCount = 0;
}

HRESULT OleInitialize(LPVOID) { return t_oleCount++ == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
  if (t_oleCount > 0) --t_oleCount;
}
