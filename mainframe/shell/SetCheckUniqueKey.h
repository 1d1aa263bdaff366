#pragma once
// A set of keys the source pages and the sound list use to refuse a path already taken. Keys
// compare exactly: file names are case-sensitive here; callers wanting case-blind keys fold them
// before inserting.
#include <set>
#include <string>

class CSetCheckUniqueKey {
 public:
  virtual ~CSetCheckUniqueKey() = default;

  // True when the key was absent and is now stored.
  bool Insert(std::wstring key) { return m_keys.insert(std::move(key)).second; }
  void Erase(const std::wstring& key) { m_keys.erase(key); }
  void Clear() { m_keys.clear(); }
  bool Contains(const std::wstring& key) const { return m_keys.count(key) != 0; }

 private:
  std::set<std::wstring> m_keys;
};
