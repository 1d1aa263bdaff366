#pragma once
// The updater's one pass: is the main program already up, is another updater or a setup
// busy, is there an update; then start the main program, a setup, or an update download.
#include <string>

class CMgrVersionAutoUpdate;

// A background download ends within this, or is stopped when the updater gives up on it.
inline constexpr unsigned kBackgroundDownloadLimitMs = 3u * 60u * 60u * 1000u;

// option.ini [service] "VersionHost": the version service's address, ending with "/".
std::wstring VersionServiceBase();
// True for an address whose host is this machine (127.x.x.x, "localhost", "[::1]").
bool IsLoopbackAddress(const std::wstring& url);

// Hands the skin archive carried in the program's own file to the toolkit; false (logged) when
// it cannot be had.
bool LoadUpdaterSkin();

// The instance mutex exists and option.ini's "LastExitTime" is empty.
bool IsMainProgramRunning();
// Restores the running main window, else starts "CorvaneTembra.exe" "startup" from the
// updater's own folder; a failure is logged and shown.
void StartMainProgram();

// The steps after a suggested or a forced version answer.
void RunSuggestedUpdate(CMgrVersionAutoUpdate& manager);
void RunForcedUpdate(CMgrVersionAutoUpdate& manager);

// The program entry's whole flow; always 0.
int RunUpdater();
