#pragma once
// The program's own reader of the skin archive: entry texts, "innerskin/" entries as memory
// streams (read once, then served from memory), and unpacking a whole archive into a folder.
// UI thread only.
#include <map>
#include <string>

#include "com/Stream.h"

using unzFile = void*;

class CSkinZipManager {
 public:
  // The skin archive: <skin folder>/skin.zip.
  CSkinZipManager();
  explicit CSkinZipManager(std::wstring archivePath);
  ~CSkinZipManager();
  CSkinZipManager(const CSkinZipManager&) = delete;
  CSkinZipManager& operator=(const CSkinZipManager&) = delete;

  // The given archive, or the skin archive when the path is empty; null when it cannot be
  // opened. The caller closes it (unzClose).
  unzFile OpenZip(const std::wstring& path);
  // The entry's text (UTF-8, with or without a byte-order mark); empty on any failure.
  std::wstring ReadEntryText(const std::wstring& name);
  // "innerskin/" + name as a stream, cached by the requested name; not to be released.
  IStream* GetInnerSkinStream(const std::wstring& name);
  // 0 done; 1 the archive cannot be opened, its directory read, or an entry would land
  // outside the target folder; 2 an output file cannot be created or an installed one is in
  // use; 3 an output file cannot be written whole; 4 an entry cannot be read. The package goes
  // in whole or not at all: on any failure the installed files stay as they were and nothing
  // of the package is left.
  int ExtractAll(const std::wstring& archivePath, const std::wstring& targetFolder);

  const std::wstring& ArchivePath() const { return m_strZipPath; }

 private:
  bool ReadEntry(unzFile zip, const std::wstring& name, std::string& bytes);

  std::wstring m_strZipPath;
  std::map<std::wstring, IStream*> m_mapStreams;
};

// The process-wide reader, made on first use.
CSkinZipManager* GetSkinZipManager();
