#pragma once
// The rows of "listSongList": a header per list and a row per entry. Both paint themselves,
// track their own sub-buttons and report clicks as notifications; an inline rename box is laid
// over the one being renamed. The selected row (a song row or a list header) and the header and
// row being renamed are one each, process-wide (UI thread).
#include <string>

#include "duilib/UIlib.h"

class CSongGroup;
class CSongListItem;
struct SongItemInfo;

// What a row shows of its entry.
inline constexpr DWORD kSongColorNormal = 0xFF666666;
inline constexpr DWORD kSongColorMissing = 0xFFC0C0C0;
inline constexpr DWORD kSongColorPlaying = 0xFF5CAB1B;
// A local entry whose file is gone is grey; every other entry is normal.
DWORD SongRowTextColor(const SongItemInfo& song);
// 1 for an online entry without a local file, else 0 (2 is the playing look).
int SongRowIconKind(const SongItemInfo& song);
// "%02d:%02d" of a length in ms.
std::wstring FormatSongDuration(int durationMs);
// A name as a song row shows it: at most 28 bytes of code page 936, a longer one cut to its
// first 26 and "...".
std::wstring SongRowName(const std::wstring& name);
// Up to 31999 the bitrate is kbit/s, above it bit/s; high quality is above 300000 bit/s.
bool IsHighQualityBitrate(int bitrate);

// A list name as it is stored: without surrounding white space (ideographic spaces too).
std::wstring TrimListName(const std::wstring& text);

// True while the left or the right mouse button is down.
bool IsMouseButtonDown();

// Whether a row, or what lies over it, still has the same place.
bool SameRect(const RECT& a, const RECT& b);

// At most one edit box, laid over a header or a row.
class CInlineRenameEdit {
 public:
  // Nothing when a box is open already.
  void Open(DuiLib::CContainerUI* list, const std::wstring& text, UINT maxChars, const RECT& rc);
  std::wstring TakeText();
  std::wstring GetText() const;
  void Close();
  bool IsOpen() const { return m_pEdit != nullptr; }
  // A box is open and shown, a mouse button is down, and the point (screen) is outside it.
  bool IsClickOutside(POINT screenPoint, DuiLib::CPaintManagerUI* manager) const;
  void Move(const RECT& rc);
  DuiLib::CEditUI* GetEdit() const { return m_pEdit; }

 private:
  DuiLib::CEditUI* m_pEdit = nullptr;
};

namespace DuiLib {

class CGroupItemDataUI : public CControlUI {
 public:
  explicit CGroupItemDataUI(CSongGroup* group) : m_pGroup(group) {}
  ~CGroupItemDataUI() override;
  // The list's own element: the window routes its "itemclick" by this class.
  const wchar_t* GetClass() const override { return L"ListContainerElementUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

  void Init(CContainerUI* list, const std::wstring& name, int count);
  CSongGroup* GetGroup() const { return m_pGroup; }
  // Shown cut to 24 bytes of the ANSI code page; the list keeps its full name.
  void SetName(const std::wstring& name);
  const std::wstring& GetShownName() const { return m_strName; }
  void SetCount(int count);
  const std::wstring& GetCountText() const { return m_strCount; }
  void SetOpen(bool open);
  bool IsOpen() const { return m_bOpen; }
  // A right press makes the header the list's selected row, so its menu follows the release;
  // the selected song stops being selected. Drawn as before.
  void SetSelected(bool selected);
  bool IsSelected() const { return GetSelected() == this; }
  static CGroupItemDataUI* GetSelected();

  void BeginRename(CContainerUI* list, const std::wstring& currentName);
  // Takes the trimmed text and closes the box; false (nothing changed) when it is empty.
  bool CommitRename(std::wstring& name);
  void CancelRename();
  std::wstring GetRenameText() const { return m_rename.GetText(); }
  bool IsRenaming() const { return m_rename.IsOpen(); }
  bool IsClickOutsideRename(POINT screenPoint, CPaintManagerUI* manager) const {
    return m_rename.IsClickOutside(screenPoint, manager);
  }
  static CGroupItemDataUI* GetRenaming();

  RECT GetMenuButtonRect() const;
  UINT GetMenuButtonState() const { return m_uMenuState; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

 private:
  RECT RenameRect() const;

  std::wstring m_strName;
  std::wstring m_strCount;
  UINT m_uMenuState = 0;
  UINT m_uState = 0;
  CSongGroup* m_pGroup;
  CInlineRenameEdit m_rename;
  bool m_bOpen = false;
};

class CSongItemDataUI : public CControlUI {
 public:
  explicit CSongItemDataUI(CSongListItem* entry) : m_pItem(entry) {}
  ~CSongItemDataUI() override;
  const wchar_t* GetClass() const override { return L"OptionUI"; }
  void* GetInterface(const wchar_t* name) override;
  UINT GetControlFlags() const override { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

  // Appended when position is negative, else inserted there.
  void Init(CContainerUI* list, int position, CSongListItem* entry);
  CSongListItem* GetItem() const { return m_pItem; }
  // Shown cut to 28 bytes of the ANSI code page.
  void SetName(const std::wstring& name);
  const std::wstring& GetShownName() const { return m_strName; }
  void SetPlaying(bool playing);
  // -1 waiting for a download, 0 to 100 percent, 101 no mark.
  void SetProgress(int progress);
  int GetProgress() const { return m_nProgress; }
  void RefreshLocalState(CSongListItem* entry);
  void RefreshInfo(CSongListItem* entry);
  void RefreshColour(CSongListItem* entry);
  void SetSelected(bool selected);
  bool IsSelected() const { return (m_uState & UISTATE_SELECTED) != 0; }
  static CSongItemDataUI* GetSelected();

  int GetIconKind() const { return m_nIconKind; }
  DWORD GetTextColor() const { return m_dwTextColor; }
  bool HasQualityMark() const { return m_bHighQuality; }
  const std::wstring& GetDurationText() const { return m_strDuration; }
  bool AreButtonsShown() const { return m_bButtonsShown; }

  void BeginRename(CContainerUI* list, const std::wstring& currentName);
  // Takes the text as typed (also empty), closes the box and shows it.
  std::wstring CommitRename();
  void CancelRename();
  std::wstring GetRenameText() const { return m_rename.GetText(); }
  bool IsRenaming() const { return m_rename.IsOpen(); }
  bool IsClickOutsideRename(POINT screenPoint, CPaintManagerUI* manager) const {
    return m_rename.IsClickOutside(screenPoint, manager);
  }
  static CSongItemDataUI* GetRenaming();

  RECT GetPlayButtonRect() const;
  RECT GetDeleteButtonRect() const;
  RECT GetQualityMarkRect() const;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

 private:
  void ApplyEntry(CSongListItem* entry);
  void QualityTipRule(POINT point);
  void ClearQualityTip();

  int m_nIconKind = 0;
  int m_nProgress = 101;
  UINT m_uState = 0;
  UINT m_uPlayState = 0;
  UINT m_uDelState = 0;
  DWORD m_dwTextColor = kSongColorNormal;
  std::wstring m_strName;
  bool m_bHighQuality = false;
  std::wstring m_strDuration;
  CSongListItem* m_pItem;
  CInlineRenameEdit m_rename;
  bool m_bButtonsShown = false;
};

}  // namespace DuiLib
