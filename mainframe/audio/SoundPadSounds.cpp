/*
 * Builds the sound pad's two button lists and plays the sounds they name. Built-in sounds come
 * from a fixed table; while music plays, a clicked one is read, decoded once, cached and handed to
 * the audio manager's mix buffer, and otherwise it is played on the effect device. User sounds
 * come from a text list of absolute paths that is read, deduplicated without regard to letter
 * case, edited and written back. A failed write is kept in memory, so later reads and writes start
 * from it. Buttons are tied to their sounds through maps keyed by control pointer, which each
 * Refresh rebuilds.
 */
#include "SoundPadSounds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <list>

#include "AudioManager.h"
#include "AudioSettings.h"
#include "SetCheckUniqueKey.h"
#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Strings.h"

using namespace DuiLib;

namespace {

// One row of the built-in table: the file under the sound folder and the text on its button.
struct BuiltinSound {
  const wchar_t* file;
  const wchar_t* name;
};

// Table order is the order of the buttons, and each file name is joined to the folder that
// LoadTable sets.
constexpr BuiltinSound kBuiltinSounds[] = {
    {L"01_zhangshenghuanhu.mp3", L"鼓掌欢呼"},
    {L"02_hongtangdaxiao.mp3", L"哄堂大笑"},
    {L"03_bucuoyo.mp3", L"不错哟"},
    {L"04_ohno.mp3", L"oh no"},
    {L"05_wuya.mp3", L"乌鸦"},
    {L"06_zhangshengnahan.mp3", L"掌声呐喊"},
    {L"07_maimeng.mp3", L"卖萌"},
    {L"08_qianzouqu.mp3", L"前奏曲"},
    {L"09_shaonianxiaosheng.mp3", L"少年笑声"},
    {L"10_xiaohaixiaosheng.mp3", L"小孩笑声"},
    {L"11_huanhusheng.mp3", L"欢呼声"},
    {L"12_kaichangle.mp3", L"开场乐"},
    {L"13_shengli.mp3", L"胜利"},
    {L"14_yanhua.mp3", L"烟花"},
    {L"15_leisheng.mp3", L"雷声"},
    {L"16_chaojimali.mp3", L"超级玛丽"},
    {L"17_tanhuangtanqi.mp3", L"弹簧弹起"},
    {L"18_maopaosheng.mp3", L"冒泡声"},
    {L"19_123go.mp3", L"123go"},
    {L"20_zuorenhoudao.mp3", L"做人厚道"},
    {L"21_kechuanbeijing.mp3", L"客串背景"},
    {L"22_jianjiaosheng.mp3", L"尖叫声"},
    {L"23_kaiqiang.mp3", L"开枪"},
    {L"24_dahulu.mp3", L"打呼噜"},
    {L"25_gaoxiaogoujiao.mp3", L"搞笑狗叫"},
    {L"26_jiuhuche.mp3", L"救护车"},
    {L"27_jiqiangsaoshe.mp3", L"机枪扫射"},
    {L"28_miedengshengyin.mp3", L"灭灯声音"},
    {L"29_xieedexiao.mp3", L"邪恶的笑"},
    {L"30_feichengwurao.mp3", L"非诚勿扰"},
    {L"31_gusheng.mp3", L"鼓声"},
};

// Text colours of the normal, hot and pushed button states.
constexpr DWORD kTextColor = 0xFF83817B;
constexpr DWORD kHotTextColor = 0xFF9B9991;
constexpr DWORD kPushedTextColor = 0xFF726F67;
constexpr int kButtonFont = 4;
// A user sound's name is cut to fit its button.
constexpr int kUserNameBytes = 8;

// Both kinds of play button share this look: the image is a strip of three 79 by 30 cells, for
// normal, hot and pushed, picked by the source rectangles below.
void StyleSoundButton(CButtonUI* button, const std::wstring& text, const std::wstring& tooltip) {
  button->SetText(text.c_str());
  button->SetToolTip(tooltip.c_str());
  button->SetFont(kButtonFont);
  button->SetTextColor(kTextColor);
  button->SetHotTextColor(kHotTextColor);
  button->SetPushedTextColor(kPushedTextColor);
  button->SetNormalImage(L"file='btnplaysound.png' source='0,0,79,30'");
  button->SetHotImage(L"file='btnplaysound.png' source='79,0,158,30'");
  button->SetPushedImage(L"file='btnplaysound.png' source='158,0,237,30'");
  button->SetTextPadding(RECT{21, 0, 0, 0});
}

int OutputDeviceSetting() { return ChooseOutputDeviceIndex(L"0"); }

// Plays through the audio manager on the device the settings choose; a non-zero result is logged
// and otherwise dropped.
void PlayOnEffectDevice(const std::wstring& path) {
  if (CAudioManager::PlaySoundByFilter(OutputDeviceSetting(), path) != 0)
    Log(LOG_ERROR, "Audio Filter : Play sound filter failed");
}

// Strips leading and trailing white space; a line of only spaces leaves first past last, so the
// empty string is returned.
std::wstring Trim(const std::wstring& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), ::iswspace);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), ::iswspace).base();
  return first < last ? std::wstring(first, last) : std::wstring();
}

// The list keeps absolute paths only; other lines are left in the file untouched.
bool IsListedPath(const std::wstring& line) {
  // Leading spaces are ignored, so "  /a.mp3" still counts as a listed path.
  const std::wstring trimmed = Trim(line);
  return !trimmed.empty() && trimmed.front() == L'/';
}

// Paths of the list compare without regard to letter case.
std::wstring CaseKey(const std::wstring& path) {
  // Example: /Music/a.mp3 and /MUSIC/A.MP3 both give /MUSIC/A.MP3, so the second is treated as a
  // repeat of the first.
  std::wstring key = path;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return key;
}

// Takes the text between the last slash and the last dot: /music/song.mp3 gives song, while
// /a.b/file has its dot before the slash and gives file whole.
std::wstring DisplayName(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  const size_t dot = path.rfind(L'.');
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  if (dot != std::wstring::npos && (slash == std::wstring::npos || slash < dot))
    return path.substr(start, dot - start);
  return path.substr(start);
}

}  // namespace

// Gets the sound's name from the mix stage and plays that file on the effect device.
void PlaySoundMixFallback(std::wstring path) { PlayOnEffectDevice(path); }

unsigned char* ReadSoundFile(const std::string& path, int& length) {
  // Not blocking: a pipe or a device would otherwise hold the UI thread on open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Regular files only: a folder, a pipe or a device has no size to read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= INT_MAX) {
    close(fd);
    length = -1;
    return nullptr;
  }
  const auto size = static_cast<size_t>(st.st_size);
  // One byte more than the file, so an empty file still gets a buffer; with size 0 the loop is
  // skipped and length 0 is returned.
  auto* buffer = static_cast<unsigned char*>(std::malloc(size + 1));
  size_t got = 0;
  // Reads until the whole size is in; an interrupted read is retried, and an early end or an error
  // stops the loop and fails the call.
  while (buffer != nullptr && got < size) {
    const ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (buffer == nullptr || got < size) {
    std::free(buffer);
    length = -1;
    return nullptr;
  }
  length = static_cast<int>(size);
  return buffer;
}

// Each cached sound owns its PCM, released with free, and its DecodedSound, deleted; CacheDecoded
// releases an evicted pair the same way.
CBuiltinSounds::~CBuiltinSounds() {
  for (auto& [path, cached] : m_cache) {
    std::free(cached.sound->pcm);
    delete cached.sound;
  }
}

void CBuiltinSounds::LoadTable(std::vector<SoundEntry>& out) {
  // The folder is set only here, so GetSoundPath gives a bare file name until LoadTable has run,
  // which Refresh does.
  m_folder = win32::ProgramFolder() + L"/soundeffect/";
  for (const BuiltinSound& sound : kBuiltinSounds) out.emplace_back(sound.name, sound.file);
}

void CBuiltinSounds::Refresh(CContainerUI* list) {
  if (list == nullptr) return;
  // Old button pointers are dropped before the new ones are added; each new button maps to its
  // file name.
  m_buttons.clear();
  std::vector<SoundEntry> table;
  LoadTable(table);
  for (const SoundEntry& entry : table) AddButton(list, entry);
}

void CBuiltinSounds::AddButton(CContainerUI* list, const SoundEntry& entry) {
  auto* button = new CButtonUI;
  button->SetName(L"btnPlaySound");
  StyleSoundButton(button, entry.first, entry.first);
  // The size matches one cell of the button image.
  button->SetFixedWidth(79);
  button->SetFixedHeight(30);
  button->SetPadding(RECT{0, 0, 0, 15});
  list->Add(button);
  m_buttons[button] = entry.second;
}

// Empty for a control that is not one of these buttons.
std::wstring CBuiltinSounds::GetSoundPath(CControlUI* button) const {
  const auto found = m_buttons.find(button);
  return found == m_buttons.end() ? std::wstring() : m_folder + found->second;
}

void CBuiltinSounds::Play(CControlUI* button) {
  const std::wstring path = GetSoundPath(button);
  // While music plays, the effect is mixed into it rather than played on its own device.
  if (CAudioManager::IsAudioPlaying()) {
    // The UTF-8 path is both the cache key and the name the file is opened by.
    const std::string key = win32::ToUtf8(path);
    DecodedSound* decoded = FindDecoded(key);
    // On a miss the file is read, decoded into a new DecodedSound and cached; the raw file bytes
    // are freed right after Decode.
    if (decoded == nullptr) {
      decoded = new DecodedSound;
      int length = 0;
      unsigned char* data = ReadSoundFile(key, length);
      m_decoder.Decode(decoded, data, length);
      std::free(data);
      CacheDecoded(key, decoded);
    }
    // A writable copy of the path goes in as the sound's name, together with the fallback that
    // plays it on the effect device when the rates differ.
    std::wstring name = path;
    CAudioManager::SetSoundMixBuffer(name.data(), reinterpret_cast<void*>(&PlaySoundMixFallback),
                                     decoded->pcm, decoded->length, decoded->format.nChannels,
                                     static_cast<int>(decoded->format.nSamplesPerSec),
                                     decoded->format.wBitsPerSample);
    // The new buffer is in place before any sound on the effect device is stopped and mixing is
    // switched on.
    CAudioManager::StopSoundByFilter();
    CAudioManager::EnableSoundMix(true);
    CAudioManager::FlushPendingAudioData();
  } else if (!path.empty()) {
    PlayOnEffectDevice(path);
  }
}

DecodedSound* CBuiltinSounds::FindDecoded(const std::string& path) {
  const auto found = m_cache.find(path);
  if (found == m_cache.end()) return nullptr;
  // Each hit raises the count that CacheDecoded uses to choose what to drop.
  ++found->second.uses;
  return found->second.sound;
}

void CBuiltinSounds::CacheDecoded(const std::string& path, DecodedSound* decoded) {
  // When the cache is full at kMaxCached, the sound with the fewest uses goes, the first in path
  // order on a tie; with uses 2, 0 and 0, the first of the two zeros is dropped.
  if (m_cache.size() >= kMaxCached) {
    auto least = m_cache.begin();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
      if (it->second.uses < least->second.uses) least = it;
    std::free(least->second.sound->pcm);
    delete least->second.sound;
    m_cache.erase(least);
  }
  // A new sound starts at zero uses, so the play that loaded it is not counted.
  m_cache[path] = Cached{decoded, 0};
}

std::wstring CUserSounds::ListPath() { return GetAppDataFolder() + L"/user_sound_list.txt"; }

void CUserSounds::ReadLines(std::list<std::wstring>& lines) const {
  // A list that failed to write takes precedence over the file, so edits after the failure build
  // on what the pad shows.
  if (m_unsaved)
    lines = *m_unsaved;
  else
    ReadTextLines(ListPath(), lines);
}

bool CUserSounds::WriteLines(const std::list<std::wstring>& lines) {
  if (WriteTextLines(ListPath(), lines)) {
    m_unsaved.reset();
    return true;
  }
  // The error is saved before the list is kept and restored after, so the caller's GetLastError
  // still tells why the write failed.
  const DWORD error = GetLastError();
  m_unsaved = lines;
  SetLastError(error);
  return false;
}

bool CUserSounds::SaveUnsaved() {
  if (!m_unsaved) return true;
  // A copy is passed, since WriteLines resets or replaces m_unsaved while it runs.
  const std::list<std::wstring> lines = *m_unsaved;
  return WriteLines(lines);
}

void CUserSounds::LoadList(std::vector<SoundEntry>& out) {
  std::list<std::wstring> lines;
  ReadLines(lines);
  CSetCheckUniqueKey seen;
  for (const std::wstring& line : lines) {
    // Only absolute paths are taken, each once: a later line that differs from an earlier one only
    // in letter case is skipped.
    if (!IsListedPath(line) || !seen.Insert(CaseKey(line))) continue;
    out.emplace_back(DisplayName(line), line);
  }
}

bool CUserSounds::AddFiles(const std::vector<std::wstring>& paths) {
  std::list<std::wstring> lines;
  ReadLines(lines);
  // Keys of the paths already listed, so a chosen file that is already present, in any letter
  // case, is not added again.
  CSetCheckUniqueKey keys;
  for (const std::wstring& line : lines)
    if (IsListedPath(line)) keys.Insert(CaseKey(line));
  // New paths go first, in the order they were chosen.
  auto at = lines.begin();
  for (const std::wstring& path : paths) {
    if (!IsListedPath(path) || !keys.Insert(CaseKey(path))) continue;
    // Each insert goes before the old first line, so choosing X and Y on the list A gives X, Y, A;
    // on an empty list `at` is the end, and they are appended.
    lines.insert(at, path);
  }
  return WriteLines(lines);
}

bool CUserSounds::RemoveFile(const std::wstring& path) {
  std::list<std::wstring> lines;
  ReadLines(lines);
  CSetCheckUniqueKey keys;
  // The path to remove is a key from the start, so every line equal to it, letter case aside,
  // fails the insert and is erased.
  keys.Insert(CaseKey(path));
  // From the last line up, so of repeated lines only the last stays.
  for (auto it = lines.end(); it != lines.begin();) {
    --it;
    *it = Trim(*it);
    // erase returns the element after the erased one, and the next round steps back from it to the
    // line before.
    if (!keys.Insert(CaseKey(*it))) it = lines.erase(it);
  }
  return WriteLines(lines);
}

void CUserSounds::Refresh(CContainerUI* list) {
  if (list == nullptr) return;
  // Rebuilds the item map from the list; the edit button is enabled when any item exists, and with
  // none it is disabled, edit mode is turned off and its text is reset.
  m_items.clear();
  std::vector<SoundEntry> entries;
  LoadList(entries);
  for (const SoundEntry& entry : entries) AddItem(list, entry);
  if (m_pEditButton == nullptr) return;
  if (!m_items.empty()) {
    m_pEditButton->SetEnabled(true);
    return;
  }
  m_pEditButton->SetEnabled(false);
  m_bEditMode = false;
  m_pEditButton->SetText(L"编辑音效");
}

void CUserSounds::AddItem(CContainerUI* list, const SoundEntry& entry) {
  // Each item is a 100 by 45 box holding a floating play button and, at its top right, a delete
  // button.
  auto* item = new CVerticalLayoutUI;
  item->SetFixedWidth(100);
  item->SetFixedHeight(45);
  list->Add(item);

  std::wstring text = entry.first;
  // Button text is cut to kUserNameBytes, while the tooltip keeps the full name.
  TruncateAnsiText(text, kUserNameBytes);
  auto* play = new CButtonUI;
  play->SetName(L"btnPlayUserSound");
  StyleSoundButton(play, text, entry.first);
  play->SetFloat(true);
  play->SetAttribute(L"pos", L"11,7,90,37");
  item->Add(play);

  auto* remove = new CButtonUI;
  remove->SetName(L"btnDeleteUserSound");
  remove->SetToolTip(L"删除");
  remove->SetNormalImage(L"file='btn_usersound_del.png' source='0,0,17,17'");
  remove->SetHotImage(L"file='btn_usersound_del.png' source='17,0,34,17'");
  remove->SetPushedImage(L"file='btn_usersound_del.png' source='34,0,51,17'");
  remove->SetFloat(true);
  remove->SetAttribute(L"pos", L"81,0,98,17");
  // Delete buttons follow the current edit mode, so items added while editing show theirs.
  remove->SetVisible(m_bEditMode);
  item->Add(remove);

  // The item box is the key, since both of its buttons report it as their parent; the path is kept
  // trimmed.
  m_items[item] = Item{remove, Trim(entry.second)};
}

void CUserSounds::Play(CControlUI* sender) {
  // The sender is the play button, so its parent finds the item; a null sender or a control from
  // outside the pad finds nothing.
  const auto found = sender != nullptr ? m_items.find(sender->GetParent()) : m_items.end();
  if (found == m_items.end()) return;
  // A user sound is not mixed into the music: mixing is turned off and pending data flushed before
  // the file plays on the effect device.
  CAudioManager::EnableSoundMix(false);
  CAudioManager::FlushPendingAudioData();
  CAudioManager::PlaySoundByFilter(OutputDeviceSetting(), found->second.path);
}

bool CUserSounds::Delete(CControlUI* sender) {
  const auto found = sender != nullptr ? m_items.find(sender->GetParent()) : m_items.end();
  // An unknown sender counts as success, since there is nothing to remove.
  return found == m_items.end() || RemoveFile(found->second.path);
}

void CUserSounds::ToggleEditMode() {
  m_bEditMode = !m_bEditMode;
  if (m_pEditButton != nullptr) m_pEditButton->SetText(m_bEditMode ? L"完成" : L"编辑音效");
  // Every item's delete button is shown or hidden to match the new mode.
  for (auto& [item, entry] : m_items) entry.deleteButton->SetVisible(m_bEditMode);
}
