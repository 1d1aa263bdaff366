#include "WholeVerticalLayout.h"

const wchar_t* CWholeVerticalLayout::GetClass() const { return L"WholeVerticalLayoutUI"; }
