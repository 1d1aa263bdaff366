/*
 * Stamps the current tick count whenever a Time is default-constructed.
 */
#include "Time.h"

#include "win32/Time.h"

namespace e {

Time::Time() : ms_(GetTickCount()) {}

}  // namespace e
