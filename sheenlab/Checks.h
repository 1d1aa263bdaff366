#pragma once
// The debug variant (Sheenlabd) asserts and checks GL errors; the release variant does neither.
#ifndef SHEENLAB_DEBUG
#define SHEENLAB_DEBUG 0
#endif

#if SHEENLAB_DEBUG
#include <cassert>
#define SL_ASSERT(x) assert(x)
#define SL_CHECK_GL(call, op) e::CheckGLError(call, op)
#else
#define SL_ASSERT(x) ((void)0)
#define SL_CHECK_GL(call, op) ((void)0)
#endif
