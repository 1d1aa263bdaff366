#pragma once
// The feedback popup: a suggestion of up to 140 characters, with an optional QQ and telephone
// number, sent to the product site's feedback service; the answer decides the message box the
// user sees before the window closes. Its opener runs it modally; it deletes itself when its
// window goes.
#include <string>

#include "WndPopupBase.h"
#include "duilib/UIlib.h"
#include "utility/HttpDownload.h"

// The request's address: "args" is a JSON array of the prefixed suggestion, QQ and telephone.
// Each element is JSON-escaped and percent-encoded, so that no typed or pasted character can
// break the array or the query; version is the program's four numbers written together.
std::wstring BuildFeedbackUrl(const std::wstring& host, const std::wstring& version,
                              const std::wstring& suggestion, const std::wstring& qq,
                              const std::wstring& phone);

class FeedbackWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  static constexpr UINT kMsgCountText = 7365;
  static constexpr int kSuggestionLimit = 140;

  FeedbackWnd();
  ~FeedbackWnd() override;
  // Placeholders in grey in all three boxes; both numbers digits only.
  void ShowInputTips();
  void Notify(DuiLib::TNotifyUI& msg) override;

  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"Feedback"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void OnCreate();
  void Send();
  void OnSent(LPARAM record);
  void OnBoxFocus(DuiLib::CControlUI* box, bool focused);
  const wchar_t* PlaceholderOf(DuiLib::CControlUI* box) const;

  DuiLib::CEditUI* m_pEditQQ = nullptr;
  DuiLib::CEditUI* m_pEditPhone = nullptr;
  DuiLib::CLabelUI* m_pTextNumber = nullptr;
  DuiLib::CRichEditUI* m_pRichEdit = nullptr;
  int m_nLimit = kSuggestionLimit;
  // The reply is the window's own and outlives the request: the downloader, declared after it,
  // is destroyed (and its request cancelled) first.
  std::string m_reply;
  bool m_bSending = false;
  CHttpDownload m_httpDownload;
  DuiLib::CPaintManagerUI m_pm;
};
