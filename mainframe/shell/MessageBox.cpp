#include "MessageBox.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_responderLock;
MessageBoxResponder g_responder;

}  // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard<std::mutex> lock(g_responderLock);
  g_responder = std::move(responder);
}

int ShowMessageBox(HWND owner, const std::wstring& message, const std::wstring& title, int flags,
                   const std::wstring& buttonText) {
  MessageBoxResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderLock);
    responder = g_responder;
  }
  if (responder) {
    return responder(owner, message, title, flags, buttonText);
  }
  // No box window exists yet: the answer is that of a box closed without a choice.
  return 0;
}
