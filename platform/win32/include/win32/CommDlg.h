#pragma once
// The shell's file and colour choosers. With a display each is a GTK dialog on the main thread;
// without one (or off the main thread) nobody can answer, so it reports "cancelled". Tests
// answer them through responders instead. A file result goes into the caller's buffer in the
// Windows layout.
#include <functional>
#include <string>
#include <vector>

#include "win32/Types.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs "text\0pattern;pattern\0", ended by an empty text
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; the pair shown first, and the one chosen on return
  LPWSTR lpstrFile;    // in: the proposed name; out: the result (see GetOpenFileNameW)
  DWORD nMaxFile;      // characters, the ending nulls included
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // where the (first) name starts in lpstrFile
  WORD nFileExtension;  // where the extension starts (after the dot); the end when there is none
  LPCWSTR lpstrDefExt;  // added to a saved name that has no extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

#define FNERR_BUFFERTOOSMALL 0x3003u
#define CDERR_INITIALIZATION 0x0002u

// TRUE when the user picked. One pick: lpstrFile holds its full path. Several (only with
// OFN_ALLOWMULTISELECT): "folder\0name\0name\0\0", with "/" as the folder separator. FALSE with
// CommDlgExtendedError() 0 when cancelled; FALSE with FNERR_BUFFERTOOSMALL when the result does
// not fit nMaxFile, lpstrFile[0] then holding the characters needed.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The reason the calling thread's last file dialog returned FALSE; 0 for "cancelled".
DWORD CommDlgExtendedError();

#define CC_RGBINIT 0x00000001u
#define CC_FULLOPEN 0x00000002u

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};

// TRUE when a colour was chosen (then in rgbResult); FALSE when cancelled. The full dialog opens
// on the custom-colour editor.
BOOL ChooseColorW(CHOOSECOLORW* choose);

namespace win32 {

// What a file dialog asks, unpacked from its OPENFILENAMEW.
struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  std::wstring title;
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // text, patterns ("*.a;*.b")
  int filterIndex = 0;                                         // 0-based into filters
  std::wstring initialDir;
  std::wstring fileName;  // the proposed name
  std::wstring defaultExt;
  DWORD flags = 0;
};

// Answers file dialogs in place of the chooser while set: the picked full paths, none for
// "cancelled". Set an empty one to stop. Any thread.
using FileDialogResponder = std::function<std::vector<std::wstring>(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

// Answers colour dialogs in place of the chooser while set: gets the initial colour, returns
// false for "cancelled". Set an empty one to stop. Any thread.
using ColorChooserResponder = std::function<bool(COLORREF& color)>;
void SetColorChooserResponder(ColorChooserResponder responder);

}  // namespace win32
