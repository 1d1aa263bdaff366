#pragma once
// option.ini in the per-user data folder: playback, desktop-lyric and search settings of the
// main window, section "normal", one accessor pair per key. Every call goes to the file (no
// caching), and every getter returns the caller's default when the key is absent.
#include <string>
#include <vector>

int GetPlayModeOption(int defaultValue);  // "playmode"
void SetPlayModeOption(int value);
int GetDesktopLyricSizeOption(int defaultValue);  // "desktop_lyric_size"
void SetDesktopLyricSizeOption(int value);
int GetDesktopLyricWndHeightOption(int defaultValue);  // "desktop_lyric_wnd_height"
void SetDesktopLyricWndHeightOption(int value);
int GetShowDesktopLyricOption(int defaultValue);  // "show_desktop_lyric"
void SetShowDesktopLyricOption(int value);
void SetShowInnerLyricOption(int value);          // "show_inner_lyric": recorded, never read
int GetOnlySearchMelodyOption(int defaultValue);  // "OnlySearchMelody"
void SetOnlySearchMelodyOption(int value);
int GetDesktopLyricLockStateOption(int defaultValue);  // "DesktopLyricLockState"
void SetDesktopLyricLockStateOption(int value);
int GetDesktopLyricColorOption(int defaultValue);  // "DesktopLyricColor"
void SetDesktopLyricColorOption(int value);
int GetDesktopLyricLineModeOption(int defaultValue);  // "DesktopLyricLineMode"
void SetDesktopLyricLineModeOption(int value);
int GetAutoswitchListOption(int defaultValue);  // "AutoswitchList"
void SetAutoswitchListOption(int value);
int GetEnableVocalRemoveOption(int defaultValue);  // "enable_vocal_remove"
void SetEnableVocalRemoveOption(int value);

// "SearchHistory": {"SearchHistoryArray":[...]} with the texts in the ANSI code page. A value
// that does not parse reads as an empty history.
std::vector<std::wstring> LoadSearchHistoryOption();
void SaveSearchHistoryOption(const std::vector<std::wstring>& history);
