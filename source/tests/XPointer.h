#pragma once
// Moves the display's pointer as a user would, for tests on a real display.
#include "testsupport/XDisplay.h"

using testsupport::Pointer;
