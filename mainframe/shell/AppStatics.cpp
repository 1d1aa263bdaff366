/*
 * Defines the constant tables the header declares: seven desktop-lyric colour pairs and three
 * song-list row images.
 */
#include "AppStatics.h"

const DesktopLyricColors g_DesktopLyricColors[7] = {
    {0xFFFFFFFF, 0xFF71DE09}, {0xFF4EBEFF, 0xFFFFEF3E}, {0xFFFF3217, 0xFFFFEF3E},
    {0xFF363636, 0xFF71DE09}, {0xFFFFE349, 0xFF71DE09}, {0xFFCC8BFF, 0xFFFFEF3E},
    {0xFF3EDD0D, 0xFFFFEF3E},
};

// Each image cuts a 313-by-26 strip from one file, starting at y 0, 26 and 52.
const wchar_t* const g_SongListRowImages[3] = {
    L"file='opt_songlist_item.png' source='0,0,313,26'",
    L"file='opt_songlist_item.png' source='0,26,313,52'",
    L"file='opt_songlist_item.png' source='0,52,313,78'",
};
