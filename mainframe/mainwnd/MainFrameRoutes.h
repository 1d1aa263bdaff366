#pragma once
// Where the main window sends a notification or a command code. Routing depends only on the
// notification's type, its sender's name and class, or the code, so the tables hold without
// any control; the window's Notify and OnMainCommand are switches over these rows.
#include <functional>
#include <string>

#include "DevInfo.h"
#include "win32/Types.h"

// Text equality without case, as the window compares most names.
bool EqualNoCase(const std::wstring& a, const wchar_t* b);

// The notification rows; the first that matches handles the notification.
enum class NotifyRow {
  kNone,  // only the effect panel sees it
  kSongListMenu,
  kSearchResultMenu,
  kCommitRename,
  kSongPlay,
  kSongDelete,
  kSongRightClick,
  kSongListBackgroundRightClick,
  kGroupRightClick,
  kGroupMenu,
  kGroupExpand,
  kSearchResultSingleSelect,
  kSearchResultDblClick,
  kSkinPreview,
  kSkinRestore,
  kPictureSingleSelect,
  kPictureDblClick,
  kMediaSingleSelect,
  kMediaDblClick,
  kSongRowActivate,
  kSongRowEnter,
  kSongRowLeave,
  kWindowInit,
  kListItemClick,
  kSearchTextChanged,
  kSearchEditFocus,
  kSearchEditBlur,
  kBannerTimer,
  kBannerSwitch,
  kClick,
  kSeek,
  kSliderChanged,
  kPlaySliderDragging,
  kOptionSelectChanged,
  kComboItemSelect,
  kSearchTips,
  kSearchReturn,
};

NotifyRow RouteNotify(const std::wstring& type, const std::wstring& senderName,
                      const std::wstring& senderClass);

// The click rows by sender name, in the order they are tried. The song list's find panel and
// the banner are asked between kRefresh and kBack, the volume and pitch buttons between
// kAppPlay and kMicrophone: they recognise their own senders, whatever the name.
enum class ClickRow {
  kNone,
  kRefresh,
  kBack,
  kSearchSong,
  kLoadVLList,
  kAddSong,
  kPlayMode,
  kSearchInList,
  kClose,
  kReplaceSkin,
  kReplaceSkinExec,
  kMinimize,
  kMainMenu,
  kVideoPlay,
  kVideoSpeaker,
  kPicAdd,
  kMediaAdd,
  kPicPlay,
  kPicDelete,
  kPicDeleteAll,
  kMediaPlay,
  kMediaDelete,
  kMediaDeleteAll,
  kHomePage,
  kRecordVideo,
  kTakePhoto,
  kSound,
  kCancelSound,
  kBroadcast,
  kPrevious,
  kNext,
  kAppPlay,
  kMicrophone,
  kVocalRemove,
  kRefreshCamera,
  kAdjustVideo,
  kOpenCameraInPanel,
  kEnlargeVideo,
  kReturnVideo,
  kTwoVideo,
  kOptCamera,
  kOptPicture,
  kOptVideo,
  kSearch,
  kSearchResultPlay,
  kSearchResultAdd,
  kSearchResultDownload,
  kShowLyric,
  kResetCamColor,
};

ClickRow RouteClick(const std::wstring& senderName);
// True for the rows tried before the volume and pitch buttons are asked.
inline bool IsClickedBeforeSliders(ClickRow row) {
  return row != ClickRow::kNone && row <= ClickRow::kAppPlay;
}

// The option that changed selection; at most one of the handler's checks acts on a name.
enum class OptionRow {
  kNone,
  kMyVideo,
  kMySongList,
  kMelody,
  kMusicLib,
  kVideoFeature,
  kVideoSource,
  kOnlyMelody,
  kDesktopLyric,
  kInnerLyric,
  kMusicLibPage,  // one of the music library's page links
  kSearchResultToggle,
  kPictureItem,
  kMediaItem,
};

OptionRow RouteOption(const std::wstring& senderName);
// The music library's home page, loaded the first time its tab is chosen.
inline constexpr const wchar_t* kMusicLibHome = L"/n8/html/home.html";
// The music library's page behind a page-link option; null for any other name.
const wchar_t* MusicLibPagePath(const std::wstring& senderName);

// What OnMainCommand does with a code: one row per code it acts on.
enum class CommandRow {
  kNone,
  kCommand,    // codes 1 to 38 but 30
  kEngineHop,  // 40 to 42
};

CommandRow RouteMainCommand(WPARAM code);

// What the window does when a song ends (code 4).
enum class FinishedAction { kIgnore, kPlayNext, kStop };
FinishedAction DecideOnPlayFinished(bool currentPlayId, bool djSongEnded, bool hasNextSong);

// The advice of code 33.
struct CodecAdvice {
  const wchar_t* text;
  const wchar_t* button;
  bool offersDownload;  // answer 1 opens the package's download page
};
CodecAdvice ChooseCodecAdvice(bool downloading, bool installed);

// The time text "%02d:%02d" of a position in 100-ns units.
std::wstring FormatPlayTime(int64_t position);
// The lyric displays' time: the position in ms (cut to 32 bits) plus the lyric offset.
int LyricTimeMs(int64_t position, int offset);

// A camera format's text (DevInfo::Param::ToText) read back with "%[^,],%dx%d", the subtype cut
// to 31 characters; false when it does not parse.
bool ParseCameraFormat(const std::wstring& text, DevInfo::Param& format);

// The format combo's choice: the same text as the chosen format or one that does not parse
// changes nothing; without a camera to apply it to it is only remembered; otherwise apply()
// decides whether it becomes the chosen format.
enum class FormatChoice { kUnchanged, kMemoryOnly, kApplied, kRefused };
FormatChoice ChooseCameraFormat(const std::wstring& text, DevInfo::Param& format,
                                bool applyToCamera,
                                const std::function<bool(const DevInfo::Param&)>& apply);

// The longest folder a photo can go to: its name "%4d%02d%02d%02d%02d%02d%03d.jpg" and a
// separator must still fit a path of 259 characters.
inline constexpr std::size_t kMaxPhotoFolder = 259 - 22;
