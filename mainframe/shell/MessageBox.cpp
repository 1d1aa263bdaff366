#include "MessageBox.h"

#include <mutex>
#include <utility>

#include "VLMessageBoxDialog.h"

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
  if (responder) return responder(owner, message, title, flags, buttonText);

  // The box deletes itself when its window goes.
  auto* box = new VLMessageBoxDialog;
  box->SetMessageText(message);
  box->SetTipTitle(title);
  box->SetFlags(flags);
  box->SetButtonText(buttonText);
  if (box->Create(owner, L"警告", 0x90C00000u, 0) == nullptr) return 0;
  box->CenterWindow();
  box->ShowWindow(true, true);
  return static_cast<int>(box->ShowModal());
}
