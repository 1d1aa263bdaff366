#pragma once
// The version-information file shared with the updater: "F619B254A8838C72" in the per-user
// data folder, one section, one call per key (the updater reads and writes it too).
#include <cstdint>
#include <string>

#include "win32/Types.h"

class VersionInfoIni {
 public:
  // The file in the per-user data folder.
  VersionInfoIni();
  explicit VersionInfoIni(std::wstring path);

  // Stores the members of the version reply's "data" object that are present; false (and
  // nothing written) when the reply is not JSON or has no "data" object. Line breaks in texts
  // are stored as "<br>".
  bool StoreVersionAnswer(const std::string& replyJson) const;

  int IsNew() const;       // 0: no new version
  int UpdateType() const;  // 0: update suggested, other: required
  // The stored update address when it is an http or https URL; empty otherwise (nothing to
  // open, also when no address was ever stored).
  std::wstring UpdateUrl() const;
  std::wstring Describe() const;  // at most 1999 characters
  // When the suggested-update window was last shown, seconds since 1970 UTC (0: never).
  std::int64_t SuggestedAt() const;
  void SetSuggestedAt(std::int64_t seconds) const;
  bool IgnoreTicked() const;
  void SetIgnoreTicked(bool ticked) const;

  // The setups the answer offered: packed versions, addresses and sizes in bytes. Numbers that
  // cannot be read count as 0.
  DWORD FullSetupVersion() const;
  std::wstring FullSetupUrl() const;
  DWORD FullSetupSize() const;
  DWORD AddOnVersion() const;
  std::wstring AddOnUrl() const;
  DWORD AddOnSize() const;

  // Removes the file, so that keys absent from the next answer are gone; true when it is gone.
  bool Delete() const;

  const std::wstring& Path() const { return path_; }

 private:
  std::wstring ReadVersionInfo(const wchar_t* key, const wchar_t* defaultValue,
                               unsigned size = 2000) const;
  DWORD ReadNumber(const wchar_t* key) const;
  void WriteVersionInfo(const wchar_t* key, const std::wstring& value) const;
  void WriteVersionInfoInt(const wchar_t* key, int value) const;
  // A UTF-8 text; line breaks are stored as "<br>".
  void WriteVersionInfoText(const wchar_t* key, const std::string& utf8) const;

  std::wstring path_;
};

// The version request on the service's address (which ends with "/"); the arguments travel
// percent-encoded. The updater and the main program send the same one.
std::wstring VersionRequestUrl(const std::wstring& serviceBase, DWORD version,
                               const std::wstring& machineId);

// True when the text is an absolute http or https URL with a host (what the browser may open).
bool IsWebAddress(const std::wstring& text);
