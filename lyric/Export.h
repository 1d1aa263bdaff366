#pragma once
// What the library exports; everything else stays inside it (built with hidden visibility).
#define VERSADO_API __attribute__((visibility("default")))
