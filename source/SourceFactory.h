#pragma once
// Makes the source a display window shows for a type.
#include <functional>

#include "BaseSource.h"

class CamEffectHolder;

// Null when no source of that type can be made; the window then stays empty.
BaseSource* CreateSourceOfType(videotype type, CamEffectHolder* effects);

namespace cvsource {

// Replaces the maker of sources (tests show windows with sources of their own); an empty
// function restores the library's own.
using SourceMaker = std::function<BaseSource*(videotype type, CamEffectHolder* effects)>;
void SetSourceMaker(SourceMaker maker);

}  // namespace cvsource
