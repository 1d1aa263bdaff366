#pragma once
// Number parsing of the C run-time, with the Windows rules.

// Blanks, an optional sign, then decimal digits up to the first other character; text that is
// not a number gives 0, and a value past the int range gives INT_MAX or INT_MIN.
int _wtoi(const wchar_t* text);
