#pragma once
// The maker's utility library.
#include "utility/Files.h"
#include "utility/HttpDownload.h"
#include "utility/Machine.h"
#include "utility/Text.h"
#include "utility/Timer.h"
#include "utility/Volume.h"
