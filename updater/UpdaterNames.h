#pragma once
// The names the updater shares with the main program and the setups: named mutexes, the main
// window, program and setup files. Executables carry no ".exe" here; the names the shell is
// given keep it and the base layer drops it.
namespace updater_names {

constexpr const wchar_t* kMainInstanceMutex = L"__cvtb_instance_mutex_@velnor";
constexpr const wchar_t* kUpdaterMutex = L"__cvtb_update_instance_mutex_@velnor";
constexpr const wchar_t* kSetupMutex = L"__cvtb_setup_installing_mutex_@velnor";
constexpr const wchar_t* kSuggestDownloadMutex = L"__cvtb_update_download_suggest_mutex_@velnor";

constexpr const wchar_t* kMainWindowClass = L"UIMainFrame";
constexpr const wchar_t* kMainWindowTitle = L"Velnor Corvane Tembra";
constexpr const wchar_t* kMainProgram = L"CorvaneTembra.exe";

constexpr const wchar_t* kFullSetup = L"CvTembraAutoSetup.exe";
constexpr const wchar_t* kAddOnSetupFormat = L"CvtbThirdPartySetup%d.%d.%d.%d.exe";

}  // namespace updater_names
