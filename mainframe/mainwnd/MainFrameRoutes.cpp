/*
 * Maps the main window's notification types, sender names and command codes to enum rows through
 * ordered tables, so the window's handlers can switch on a row instead of comparing strings
 * themselves. RouteNotify, RouteClick and RouteOption each walk a first table, then one special
 * case, then a later table, and return the first match, so an entry's position decides which row
 * wins when several could match. The remaining functions are small helpers for the window's
 * decisions and texts: what to do when a song finishes, which codec advice to show, play and lyric
 * times from 100-ns ticks, and reading and choosing a camera format. No state is kept between
 * calls; ChooseCameraFormat only writes the format it is handed.
 */
#include "MainFrameRoutes.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <iterator>

#include "MainFrameWnd.h"
#include "win32/Format.h"

namespace {

// Positions count 100-ns ticks, so one second is 10,000,000 ticks and one millisecond 10,000.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerMs = 10000;

// One notification row: a type, an optional sender name, and the row returned when both match.
struct NamedRow {
  const wchar_t* type;
  const wchar_t* sender;  // null: any sender
  NotifyRow row;
};

// Rows compared without case in type and sender, tried in order.
constexpr NamedRow kNotifyRows[] = {
    {L"menu", L"mySongList", NotifyRow::kSongListMenu},
    {L"menu", L"optsrch_songsel", NotifyRow::kSearchResultMenu},
    {L"return", nullptr, NotifyRow::kCommitRename},
    {L"song_play", nullptr, NotifyRow::kSongPlay},
    {L"song_dbclick", nullptr, NotifyRow::kSongPlay},
    {L"song_del", nullptr, NotifyRow::kSongDelete},
    {L"song_rbtn", nullptr, NotifyRow::kSongRightClick},
    {L"songlistbk_rbtn", nullptr, NotifyRow::kSongListBackgroundRightClick},
    {L"group_rbtn", nullptr, NotifyRow::kGroupRightClick},
    {L"group_menu", nullptr, NotifyRow::kGroupMenu},
    {L"group_expand", nullptr, NotifyRow::kGroupExpand},
    {L"optsrch_songsel_single", nullptr, NotifyRow::kSearchResultSingleSelect},
    {L"optsrch_dblclick", nullptr, NotifyRow::kSearchResultDblClick},
    {L"opt_rplcskn_mouseenter", nullptr, NotifyRow::kSkinPreview},
    {L"opt_rplcskn_mouseleave", nullptr, NotifyRow::kSkinRestore},
    {L"optpicsrc_singlesel", nullptr, NotifyRow::kPictureSingleSelect},
    {L"optpicsrc_dblclick", nullptr, NotifyRow::kPictureDblClick},
    {L"optmediasrc_singlesel", nullptr, NotifyRow::kMediaSingleSelect},
    {L"optmediasrc_dblclick", nullptr, NotifyRow::kMediaDblClick},
    {L"itemactivate", L"songListItem", NotifyRow::kSongRowActivate},
    {L"itementer", nullptr, NotifyRow::kSongRowEnter},
    {L"itemleave", nullptr, NotifyRow::kSongRowLeave},
    {L"windowinit", nullptr, NotifyRow::kWindowInit},
};

// Rows after "itemclick", which goes by the sender's class.
constexpr NamedRow kLaterNotifyRows[] = {
    {L"textchanged", nullptr, NotifyRow::kSearchTextChanged},
    {L"setfocus", nullptr, NotifyRow::kSearchEditFocus},
    {L"killfocus", nullptr, NotifyRow::kSearchEditBlur},
    {L"timer", nullptr, NotifyRow::kBannerTimer},
    {L"adv_switch", nullptr, NotifyRow::kBannerSwitch},
};

// Linear scan that returns the first matching row, so for type "menu" the sender decides between
// the first two rows, and a "menu" from any other sender matches none of them and returns kNone.
NotifyRow FindRow(const std::wstring& type, const std::wstring& sender, const NamedRow* rows,
                  std::size_t count) {
  // A row with a null sender matches on type alone; otherwise the sender's name must also match
  // without case.
  for (std::size_t i = 0; i < count; ++i)
    if (EqualNoCase(type, rows[i].type) &&
        (rows[i].sender == nullptr || EqualNoCase(sender, rows[i].sender)))
      return rows[i].row;
  return NotifyRow::kNone;
}

// One click row, keyed by the sender's exact name.
struct ClickName {
  const wchar_t* name;
  ClickRow row;
};

// Exact names, in the table's order.
constexpr ClickName kClickNames[] = {
    {L"btnRefresh", ClickRow::kRefresh},
    {L"btnBack", ClickRow::kBack},
    {L"btnSearchSong", ClickRow::kSearchSong},
    {L"btnLoadVLList", ClickRow::kLoadVLList},
    {L"btnAddSong", ClickRow::kAddSong},
    {L"btnPlayMode", ClickRow::kPlayMode},
    {L"btnSearchInList", ClickRow::kSearchInList},
    {L"closebtn", ClickRow::kClose},
    {L"btnReplaceSkin", ClickRow::kReplaceSkin},
    {L"btnReplaceSkinExec", ClickRow::kReplaceSkinExec},
    {L"minbtn", ClickRow::kMinimize},
    {L"menubtn", ClickRow::kMainMenu},
    {L"btnVideoPlay", ClickRow::kVideoPlay},
    {L"btnVideoSpeaker", ClickRow::kVideoSpeaker},
    {L"btnPicAdd", ClickRow::kPicAdd},
    {L"btnMediaAdd", ClickRow::kMediaAdd},
    {L"btnPicPlay", ClickRow::kPicPlay},
    {L"btnPicDel", ClickRow::kPicDelete},
    {L"btnPicDeleteAll", ClickRow::kPicDeleteAll},
    {L"btnMediaPlay", ClickRow::kMediaPlay},
    {L"btnMediaDel", ClickRow::kMediaDelete},
    {L"btnMediaDeleteAll", ClickRow::kMediaDeleteAll},
    {L"homepagebtn", ClickRow::kHomePage},
    {L"btnRecordVideo", ClickRow::kRecordVideo},
    {L"btnTakePhoto", ClickRow::kTakePhoto},
    {L"btnSound", ClickRow::kSound},
    {L"btnCancelInSoundWnd", ClickRow::kCancelSound},
    {L"btnBroadcast", ClickRow::kBroadcast},
    {L"btnPre", ClickRow::kPrevious},
    {L"btnNext", ClickRow::kNext},
    {L"btnAppPlay", ClickRow::kAppPlay},
    {L"btnMusicMicrophone", ClickRow::kMicrophone},
    {L"btnVocalRemove", ClickRow::kVocalRemove},
    {L"btnRefreshCamera", ClickRow::kRefreshCamera},
    {L"btnAdjustVideo", ClickRow::kAdjustVideo},
    {L"btnOpenCameraInPanel", ClickRow::kOpenCameraInPanel},
    {L"btnEnlargeVideo", ClickRow::kEnlargeVideo},
    {L"btnReturnVideo", ClickRow::kReturnVideo},
};

// After the two-window switch, which matches any name containing "btnTwoVideo".
constexpr ClickName kLaterClickNames[] = {
    {L"optCamera", ClickRow::kOptCamera},
    {L"optPicture", ClickRow::kOptPicture},
    {L"optVideo", ClickRow::kOptVideo},
    {L"btnSearch", ClickRow::kSearch},
    {L"btnsrch_play", ClickRow::kSearchResultPlay},
    {L"btnsrch_add", ClickRow::kSearchResultAdd},
    {L"btnsrch_down", ClickRow::kSearchResultDownload},
    {L"btnShowLyric", ClickRow::kShowLyric},
    {L"btn_reuse_defaut_param", ClickRow::kResetCamColor},
};

// A music-library page-link option and the page path it opens.
struct PageLink {
  const wchar_t* name;
  const wchar_t* path;
};

// The first link reuses kMusicLibHome, so the recommend link and the tab's first load open the
// same page.
constexpr PageLink kMusicLibPages[] = {
    {L"opRecommand", kMusicLibHome},
    {L"opTopBang", L"/n8/rank/home/1-6666.html"},
    {L"opSinger", L"/n8/singer/index/1-all-0-0_0.html"},
    {L"opClass", L"/n8/category/song/1-18.html"},
    {L"opAlbum", L"/n8/album/index/index.html"},
    {L"opSongList", L"/n8/special/index/index.html"},
    {L"opGoodSong", L"/n8/song/good/0.html"},
};

// One option row, keyed by the sender's name.
struct OptionName {
  const wchar_t* name;
  OptionRow row;
};

// Compared without case; the three item options below them are compared exactly.
constexpr OptionName kOptionNames[] = {
    {L"opMyVideo", OptionRow::kMyVideo},
    {L"opMySongList", OptionRow::kMySongList},
    {L"opMelody", OptionRow::kMelody},
    {L"opMusicLib", OptionRow::kMusicLib},
    {L"opVideoFeature", OptionRow::kVideoFeature},
    {L"opVideoSource", OptionRow::kVideoSource},
    {L"btnOnlyMelody", OptionRow::kOnlyMelody},
    {L"btnDesktopLyric", OptionRow::kDesktopLyric},
    {L"btnInnerLyric", OptionRow::kInnerLyric},
};

// Compared with ==, so "OPTSRCH_SONGSEL" matches none of these and RouteOption returns kNone for
// it.
constexpr OptionName kExactOptionNames[] = {
    {L"optsrch_songsel", OptionRow::kSearchResultToggle},
    {L"optVideoSrcPic", OptionRow::kPictureItem},
    {L"optVideoSrcMedia", OptionRow::kMediaItem},
};

}  // namespace

// b must be a non-null, zero-terminated string because wcslen reads it; lengths are compared
// before any character, so "Menu" equals "menu" but "menus" does not.
bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
  const std::size_t n = std::wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// The order of checks is part of the result: earlier tables and cases win over later ones for the
// same type.
NotifyRow RouteNotify(const std::wstring& type, const std::wstring& senderName,
                      const std::wstring& senderClass) {
  NotifyRow row = FindRow(type, senderName, kNotifyRows, std::size(kNotifyRows));
  if (row != NotifyRow::kNone) return row;
  // An "itemclick" stops here whatever its sender, so it never reaches the later rows; only a
  // sender of class ListContainerElementUI gets a row.
  if (EqualNoCase(type, L"itemclick"))
    return EqualNoCase(senderClass, L"ListContainerElementUI") ? NotifyRow::kListItemClick
                                                               : NotifyRow::kNone;
  row = FindRow(type, senderName, kLaterNotifyRows, std::size(kLaterNotifyRows));
  if (row != NotifyRow::kNone) return row;
  // "click" alone is compared exactly.
  if (type == L"click") return NotifyRow::kClick;
  // Only a sender named exactly "sliderPlay" means a seek; every other slider's change goes to
  // kSliderChanged.
  if (EqualNoCase(type, L"valuechanged"))
    return senderName == L"sliderPlay" ? NotifyRow::kSeek : NotifyRow::kSliderChanged;
  if (EqualNoCase(type, L"vl_sld_changing"))
    return senderName == L"sliderPlay" ? NotifyRow::kPlaySliderDragging : NotifyRow::kSliderChanged;
  if (EqualNoCase(type, L"selectchanged")) return NotifyRow::kOptionSelectChanged;
  if (EqualNoCase(type, L"itemselect")) return NotifyRow::kComboItemSelect;
  if (EqualNoCase(type, L"search_key")) return NotifyRow::kSearchTips;
  if (EqualNoCase(type, L"search_return")) return NotifyRow::kSearchReturn;
  return NotifyRow::kNone;
}

// Exact names come first, so "btnSearchSong" is kSearchSong and never reaches the later
// "btnSearch"; a name such as "btnTwoVideo2" falls to the substring test and becomes kTwoVideo.
ClickRow RouteClick(const std::wstring& senderName) {
  for (const ClickName& c : kClickNames)
    if (senderName == c.name) return c.row;
  if (senderName.find(L"btnTwoVideo") != std::wstring::npos) return ClickRow::kTwoVideo;
  for (const ClickName& c : kLaterClickNames)
    if (senderName == c.name) return c.row;
  return ClickRow::kNone;
}

// Tried in three stages: option names without case, then the page links without case, then the
// exact item names; the first stage that matches decides.
OptionRow RouteOption(const std::wstring& senderName) {
  for (const OptionName& o : kOptionNames)
    if (EqualNoCase(senderName, o.name)) return o.row;
  if (MusicLibPagePath(senderName) != nullptr) return OptionRow::kMusicLibPage;
  for (const OptionName& o : kExactOptionNames)
    if (senderName == o.name) return o.row;
  return OptionRow::kNone;
}

// Returns a pointer into the static table, so the path stays valid for the whole run.
const wchar_t* MusicLibPagePath(const std::wstring& senderName) {
  for (const PageLink& p : kMusicLibPages)
    if (EqualNoCase(senderName, p.name)) return p.path;
  return nullptr;
}

// Returns early without touching format when the text already matches the current format or fails
// to parse; when apply refuses, format also keeps its old value.
FormatChoice ChooseCameraFormat(const std::wstring& text, DevInfo::Param& format,
                                bool applyToCamera,
                                const std::function<bool(const DevInfo::Param&)>& apply) {
  if (text == format.ToText()) return FormatChoice::kUnchanged;
  DevInfo::Param parsed;
  if (!ParseCameraFormat(text, parsed)) return FormatChoice::kUnchanged;
  if (!applyToCamera) {
    format = parsed;
    return FormatChoice::kMemoryOnly;
  }
  if (!apply(parsed)) return FormatChoice::kRefused;
  format = parsed;
  return FormatChoice::kApplied;
}

// Code 30 fails the first test and, lying outside the second range, returns kNone.
CommandRow RouteMainCommand(WPARAM code) {
  if (code >= kCmdPlayProgress && code <= kCmdToggleAutoSwitchList && code != 30)
    return CommandRow::kCommand;
  if (code >= kCmdBuffering && code <= kCmdDecodedDuration) return CommandRow::kEngineHop;
  return CommandRow::kNone;
}

// A finish from a play that is no longer current is ignored; an ended DJ song stops even when a
// next song exists.
FinishedAction DecideOnPlayFinished(bool currentPlayId, bool djSongEnded, bool hasNextSong) {
  if (!currentPlayId) return FinishedAction::kIgnore;
  if (!djSongEnded && hasNextSong) return FinishedAction::kPlayNext;
  return FinishedAction::kStop;
}

// Downloading is checked before installed, so a download in progress gives the wait advice even
// when installed is false; only the not-installed advice offers a download.
CodecAdvice ChooseCodecAdvice(bool downloading, bool installed) {
  if (downloading) return {L"很抱歉，正在为您安装视频解码\n器，请稍后再进行播放！", L"确定", false};
  if (!installed)
    return {
        L"很抱歉，因您未安装视频解码器，\n视频播放失败。请先下载视频解码\n器，双击安装后再进行播放"
        L"！",
        L"下载", true};
  return {L"视频播放异常，暂不支持该视频文件。", L"确定", false};
}

// Minutes are not wrapped into hours: 1,234,567,890 ticks give 123 s and "02:03", while 6,000 s
// give "100:00".
std::wstring FormatPlayTime(int64_t position) {
  const int64_t seconds = position / kTicksPerSecond;
  return win32::FormatWide(L"%02d:%02d", static_cast<int>(seconds / 60),
                           static_cast<int>(seconds % 60));
}

// The division truncates, so 12,345,678 ticks give 1,234 ms before the offset is added.
int LyricTimeMs(int64_t position, int offset) {
  return static_cast<int>(position / kTicksPerMs) + offset;
}

// A comma at index 0 is rejected, so the subtype is never empty; for "MJPG,1280x720" the subtype
// is "MJPG", width 1280 and height 720, and text after the height is ignored.
bool ParseCameraFormat(const std::wstring& text, DevInfo::Param& format) {
  const auto comma = text.find(L',');
  if (comma == std::wstring::npos || comma == 0) return false;
  int width = 0, height = 0;
  if (std::swscanf(text.c_str() + comma + 1, L"%dx%d", &width, &height) != 2) return false;
  // Only the subtype is cut, keeping at most its first 31 characters.
  format.subtypeName = text.substr(0, std::min<std::size_t>(comma, 31));
  format.width = width;
  format.height = height;
  return true;
}
