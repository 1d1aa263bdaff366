#include "MessageBox.h"

#include <memory>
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

  auto owned = std::make_unique<VLMessageBoxDialog>();
  owned->SetMessageText(message);
  owned->SetTipTitle(title);
  owned->SetFlags(flags);
  owned->SetButtonText(buttonText);
  // The box never refuses its creation messages, so a failed Create made no window that could
  // have freed it.
  if (owned->Create(owner, L"警告", 0x90C00000u, 0) == nullptr) return 0;
  // From here the box deletes itself when its window goes.
  VLMessageBoxDialog* box = owned.release();
  box->CenterWindow();
  box->ShowWindow(true, true);
  return static_cast<int>(box->ShowModal());
}
