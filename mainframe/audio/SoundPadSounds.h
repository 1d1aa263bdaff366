#pragma once
// The two kinds of sound of the sound pad: the 31 built-in effect sounds of the program's
// "soundeffect" folder, mixed into the music while it plays (decoded once and cached), and the
// user's own files listed in user_sound_list.txt, always played on the effect-sound device.
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MP3Decoder.h"
#include "duilib/UIlib.h"

// (display name, file name or path)
using SoundEntry = std::pair<std::wstring, std::wstring>;

// The effect-mix stage calls it, on the engine's thread, for a sound whose rate differs from
// the music's: the sound is played on the effect-sound device instead.
void PlaySoundMixFallback(std::wstring path);
// The whole file from malloc (one spare byte), or null: unopenable (length left as it was) or
// short read (length -1).
unsigned char* ReadSoundFile(const std::string& path, int& length);

class CBuiltinSounds {
 public:
  // The decoded sounds stay with the pad.
  static constexpr size_t kMaxCached = 7;

  CBuiltinSounds() = default;
  ~CBuiltinSounds();
  CBuiltinSounds(const CBuiltinSounds&) = delete;
  CBuiltinSounds& operator=(const CBuiltinSounds&) = delete;

  void LoadTable(std::vector<SoundEntry>& out);
  void Refresh(DuiLib::CContainerUI* list);
  void AddButton(DuiLib::CContainerUI* list, const SoundEntry& entry);
  std::wstring GetSoundPath(DuiLib::CControlUI* button) const;
  void Play(DuiLib::CControlUI* button);
  // Counts a use of a cached sound; null when it is not cached.
  DecodedSound* FindDecoded(const std::string& path);
  // Makes room by dropping the least used sound, then keeps this one.
  void CacheDecoded(const std::string& path, DecodedSound* decoded);
  size_t CachedCount() const { return m_cache.size(); }
  bool IsCached(const std::string& path) const { return m_cache.count(path) != 0; }

 private:
  struct Cached {
    DecodedSound* sound;
    int uses;
  };
  std::wstring m_folder;
  std::map<DuiLib::CControlUI*, std::wstring> m_buttons;
  MP3Decoder m_decoder;
  std::map<std::string, Cached> m_cache;  // by UTF-8 path
};

class CUserSounds {
 public:
  // <per-user data folder>/user_sound_list.txt
  static std::wstring ListPath();

  void SetEditButton(DuiLib::CControlUI* button) { m_pEditButton = button; }
  void LoadList(std::vector<SoundEntry>& out);
  // Both false when the list could not be written: the old file is kept, the failure logged
  // (the last error says why), and the list as changed is what the pad shows and what the
  // next change starts from, so a later write saves it whole.
  bool AddFiles(const std::vector<std::wstring>& paths);
  bool RemoveFile(const std::wstring& path);
  // Writes the list again when its last write failed (the program ends): true once the file
  // holds the list as the pad shows it.
  bool SaveUnsaved();
  void Refresh(DuiLib::CContainerUI* list);
  void AddItem(DuiLib::CContainerUI* list, const SoundEntry& entry);
  void Play(DuiLib::CControlUI* sender);
  // RemoveFile of the sender's sound; false when the list could not be written.
  bool Delete(DuiLib::CControlUI* sender);
  void ToggleEditMode();
  bool IsEditMode() const { return m_bEditMode; }

 private:
  struct Item {
    DuiLib::CButtonUI* deleteButton;
    std::wstring path;
  };
  // The list as the user made it: the file's, or the one that could not be written.
  void ReadLines(std::list<std::wstring>& lines) const;
  bool WriteLines(const std::list<std::wstring>& lines);

  std::map<DuiLib::CControlUI*, Item> m_items;
  DuiLib::CControlUI* m_pEditButton = nullptr;
  bool m_bEditMode = false;
  std::optional<std::list<std::wstring>> m_unsaved;
};
