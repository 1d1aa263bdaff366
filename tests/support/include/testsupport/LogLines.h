#pragma once
// Keeps the lines a process-wide log sink (a plain function of a level and a line) hands a test.
// The sink is called from any thread, so the lines are kept under a lock.
#include <mutex>
#include <string>

namespace testsupport {

class LogLines {
 public:
  // The sink: each line is kept with a line break after it.
  static void Keep(int, const wchar_t* line) {
    std::lock_guard<std::mutex> hold(Lock());
    Text() += line;
    Text() += L"\n";
  }
  static std::wstring All() {
    std::lock_guard<std::mutex> hold(Lock());
    return Text();
  }
  static void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    Text().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::wstring& Text() {
    static std::wstring text;
    return text;
  }
};

}  // namespace testsupport
