#pragma once
// The play-while-download thread's own log: one file per writing thread, named by its thread
// id, in the "playlog" folder of the per-user data folder. The first line of a process makes
// the folder and clears out files older than a day.
#include <string>

// One line; the message carries its own line break.
void WritePlayLog(const std::wstring& message);

// Deletes the regular files older than 24 hours in `folder` (UTF-8) and its sub-folders.
// Links are never followed, so nothing outside the folder can be reached through one.
void CleanPlayLogFolder(const std::string& folder);

// The URL without its query and fragment, which may carry access tokens. Named apart from the
// downloader's UrlForLog, which keeps the query and drops the password: one name for both
// would give the whole process one of them.
std::wstring UrlForPlayLog(const std::wstring& url);
