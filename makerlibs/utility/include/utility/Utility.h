#pragma once
// The maker's utility library.
#include "utility/Download.h"
#include "utility/Files.h"
#include "utility/Machine.h"
#include "utility/Text.h"
#include "utility/Timer.h"
#include "utility/Volume.h"
