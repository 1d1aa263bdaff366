/*
 * OnCreate builds the layout, finds the three input boxes and the counter label, and puts the
 * suggestion placeholder in the rich edit. ShowInputTips fills all three boxes with grey
 * placeholders, and focus notifications swap a placeholder for an empty box and back. Send checks
 * the suggestion, builds the address and starts one download into m_reply. kMsgHttpDone hands the
 * result to OnSent, which reports it and closes the window. On WM_DESTROY the download is detached
 * and cancelled before OnFinalMessage deletes the object.
 */
#include "FeedbackWnd.h"

#include <cstdio>

#include "BoboIni.h"
#include "MessageBox.h"
#include "utility/Machine.h"
#include "utility/Text.h"
#include "win32/Format.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"

namespace {

constexpr DWORD kGrey = 0xFFB0B0B0;
constexpr DWORD kInk = 0xFF111111;
constexpr const wchar_t* kQQTip = L"输入联系QQ";
constexpr const wchar_t* kPhoneTip = L"输入联系手机";
constexpr const wchar_t* kSuggestionTip = L"您的建议对Corvane Tembra的产品优化很重要：）";
constexpr const wchar_t* kTipTitle = L"提示";
constexpr const wchar_t* kOk = L"确定";
constexpr int kWarningFlags = 48;
constexpr const wchar_t* kFeedbackPath =
    L"/Services.php?act=Question.QuestionService&mtd=add&args=";

// A text as it sits inside a JSON string, without the quotes.
std::string JsonInner(const std::wstring& text) {
  std::string out;
  for (const char c : win32::ToUtf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ProgramVersionDigits() {
  DWORD major = 0, minor = 0, build = 0, revision = 0;
  if (!GetModuleVersion(nullptr, &major, &minor, &build, &revision)) return "";
  return std::to_string(major) + std::to_string(minor) + std::to_string(build) +
         std::to_string(revision);
}

}  // namespace

std::wstring BuildFeedbackUrl(const std::wstring& host, const std::wstring& version,
                              const std::wstring& suggestion, const std::wstring& qq,
                              const std::wstring& phone) {
  // The version goes straight after the prefix and before the suggestion in the first element,
  // with no separator. Only the three texts the user typed are escaped and encoded.
  std::string args = "[\"CVtembra:" + win32::ToUtf8(version) +
                     CURLEncode::URLEncode(JsonInner(suggestion)) + "\",\"" +
                     CURLEncode::URLEncode(JsonInner(qq)) + "\",\"" +
                     CURLEncode::URLEncode(JsonInner(phone)) + "\"]";
  std::wstring base = host;
  while (!base.empty() && base.back() == L'/') base.pop_back();
  return base + kFeedbackPath + win32::FromUtf8(args);
}

FeedbackWnd::FeedbackWnd() : CWndPopupBase(&m_pm), m_httpDownload(nullptr, 0) {}

FeedbackWnd::~FeedbackWnd() = default;

void FeedbackWnd::ShowInputTips() {
  for (DuiLib::CEditUI* edit : {m_pEditQQ, m_pEditPhone}) {
    if (edit == nullptr) continue;
    edit->SetNumberOnly(true);
    edit->SetTextColor(kGrey);
    edit->SetText(PlaceholderOf(edit));
  }
  if (m_pRichEdit != nullptr) {
    m_pRichEdit->SetTextColor(kGrey);
    m_pRichEdit->SetText(kSuggestionTip);
  }
}

// Matches by pointer: any other control, or null, gets null, and OnBoxFocus then ignores that
// control.
const wchar_t* FeedbackWnd::PlaceholderOf(DuiLib::CControlUI* box) const {
  if (box == nullptr) return nullptr;
  if (box == m_pEditQQ) return kQQTip;
  if (box == m_pEditPhone) return kPhoneTip;
  if (box == m_pRichEdit) return kSuggestionTip;
  return nullptr;
}

void FeedbackWnd::OnBoxFocus(DuiLib::CControlUI* box, bool focused) {
  const wchar_t* placeholder = PlaceholderOf(box);
  if (placeholder == nullptr) return;
  auto* label = static_cast<DuiLib::CLabelUI*>(box);
  if (focused) {
    label->SetTextColor(kInk);
    // Only an unchanged placeholder is cleared, so text the user typed survives refocusing. When
    // focus leaves an empty box, the grey placeholder comes back.
    if (box->GetText() == placeholder) box->SetText(L"");
  } else if (box->GetText().empty()) {
    label->SetTextColor(kGrey);
    box->SetText(placeholder);
  }
}

void FeedbackWnd::Notify(DuiLib::TNotifyUI& msg) {
  DuiLib::CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  const std::wstring type = msg.sType;
  if (type == L"click") {
    if (sender->GetName() == L"xbtn")
      Close(IDOK);
    else if (sender->GetName() == L"btnSend")
      Send();
  } else if (type == L"setfocus") {
    OnBoxFocus(sender, true);
  } else if (type == L"killfocus") {
    OnBoxFocus(sender, false);
  }
}

void FeedbackWnd::Send() {
  // One request at a time: its answer is written into the one reply buffer.
  if (m_bSending) return;
  const std::wstring suggestion = m_pRichEdit != nullptr ? m_pRichEdit->GetText() : L"";
  // A suggestion that still shows the placeholder counts as empty and only brings up a warning
  // box; nothing is sent.
  if (suggestion.empty() || suggestion == kSuggestionTip) {
    ShowMessageBox(m_hWnd, L"请输入您的反馈内容", kTipTitle, kWarningFlags, kOk);
    return;
  }
  std::wstring qq = m_pEditQQ != nullptr ? m_pEditQQ->GetText() : L"";
  // An untouched number box still holds its placeholder, which must not be sent as contact
  // details.
  if (qq == kQQTip) qq.clear();
  std::wstring phone = m_pEditPhone != nullptr ? m_pEditPhone->GetText() : L"";
  if (phone == kPhoneTip) phone.clear();
  const std::wstring url =
      BuildFeedbackUrl(GetAppSetting(kSiteHostKey, kSiteHostDefault),
                       win32::FromUtf8(ProgramVersionDigits()), suggestion, qq, phone);
  m_reply.clear();
  // m_bSending is true only when the download actually started, so a failed start leaves Send
  // callable again.
  m_bSending = m_httpDownload.StartDownload(url, L"", &m_reply, 0, 0, 2048, INFINITE);
}

void FeedbackWnd::OnSent(LPARAM record) {
  // Takes ownership of the record posted with the completion message. An empty record is ignored.
  std::unique_ptr<DownloadResult> result = win32::TakeRecord<DownloadResult>(record);
  if (result == nullptr) return;
  m_bSending = false;
  // The answer's text is not examined: a completed request counts as taken.
  const wchar_t* text =
      result->errorCode != 0 ? L"发送失败，请检查您的网络！" : L"您的意见已经提交，感谢您的反馈！";
  ShowMessageBox(m_hWnd, text, kTipTitle, kWarningFlags, kOk);
  Close(IDOK);
}

void FeedbackWnd::OnCreate() {
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_pm.Init(m_hWnd);
  DuiLib::CDialogBuilder builder;
  // If the layout fails to build, the control pointers below may be null; every later use checks
  // them first.
  DuiLib::CControlUI* root = builder.Create(L"FeedbackWnd.xml", nullptr, nullptr, &m_pm);
  if (root != nullptr) m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  m_httpDownload.SetNotifyHwnd(m_hWnd);
  m_pEditQQ = static_cast<DuiLib::CEditUI*>(m_pm.FindControl(L"editQQ"));
  m_pEditPhone = static_cast<DuiLib::CEditUI*>(m_pm.FindControl(L"editPhone"));
  m_pTextNumber = static_cast<DuiLib::CLabelUI*>(m_pm.FindControl(L"textNumber"));
  m_pRichEdit = static_cast<DuiLib::CRichEditUI*>(m_pm.FindControl(L"richEditText"));
  if (m_pRichEdit != nullptr) {
    m_pRichEdit->SetLimitText(m_nLimit);
    m_pRichEdit->SetText(kSuggestionTip);
  }
  for (DuiLib::CEditUI* edit : {m_pEditQQ, m_pEditPhone})
    if (edit != nullptr) edit->SetNumberOnly(true);
  InitSkin(L"xbtn");
}

LRESULT FeedbackWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_DESTROY:
      // A request still running must neither write into nor report to a window that is gone.
      m_httpDownload.SetNotifyHwnd(nullptr);
      m_httpDownload.CancelAllDownload();
      break;
    case kMsgHttpDone:
      OnSent(lParam);
      return 0;
    case kMsgCountText:
      if (m_pTextNumber != nullptr && m_pRichEdit != nullptr) {
        // The placeholder is not the user's text: as for sending, it counts as empty.
        const bool tip = m_pRichEdit->GetText() == kSuggestionTip;
        const int length = tip ? 0 : static_cast<int>(m_pRichEdit->GetTextLength());
        m_pTextNumber->SetText(win32::FormatWide(L"%d/%d", length, m_nLimit).c_str());
      }
      return 0;
    default:
      break;
  }
  // Every message not handled here, including WM_DESTROY once the download is stopped, goes to the
  // popup base's common handling.
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

// The object owns itself and is deleted once its window is gone, so it must be created with new
// and not used after it closes.
void FeedbackWnd::OnFinalMessage(HWND) { delete this; }
