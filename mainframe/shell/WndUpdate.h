#pragma once
// The three popups that show a version verdict: no new version, a suggested update (remembers
// when it was shown and whether "ignore" is ticked) and a required update. Their update button
// opens only the stored web address.
#include <string>

#include "VersionInfoIni.h"
#include "WndPopupBase.h"
#include "duilib/UIlib.h"

class CWndUpdateBase : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  CWndUpdateBase(const wchar_t* className, const wchar_t* layout, const wchar_t* closeButton,
                 VersionInfoIni info);
  const wchar_t* GetWindowClassName() const override { return m_className; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // After the layout is built and skinned.
  virtual void OnBuilt() {}
  virtual bool HasUpdateButton() const { return true; }
  virtual bool ClosesFromTitle() const { return true; }
  virtual void OnDestroy() {}
  // The stored description with each "<br>" as a line break, in "txtUpdateInfo".
  void ShowDescription();
  void OpenUpdateAddress();

  DuiLib::CPaintManagerUI m_pm;
  VersionInfoIni m_info;

 private:
  const wchar_t* m_className;
  const wchar_t* m_layout;
  const wchar_t* m_closeButton;
};

class CWndNoupdate : public CWndUpdateBase {
 public:
  explicit CWndNoupdate(VersionInfoIni info = VersionInfoIni())
      : CWndUpdateBase(L"CWndNoupdate", L"wnd_noupdate.xml", L"btnCancelInTitle", std::move(info)) {
  }

 protected:
  bool HasUpdateButton() const override { return false; }
};

class CWndSuggestupdate : public CWndUpdateBase {
 public:
  explicit CWndSuggestupdate(VersionInfoIni info = VersionInfoIni())
      : CWndUpdateBase(L"CWndSuggestupdate", L"wnd_suggestupdate.xml", L"btnCancelInTitle",
                       std::move(info)) {}
  void Notify(DuiLib::TNotifyUI& msg) override;

 protected:
  void OnBuilt() override;
};

class CWndForceupdate : public CWndUpdateBase {
 public:
  CWndForceupdate(bool quitOnClose, VersionInfoIni info = VersionInfoIni())
      : CWndUpdateBase(L"CWndForceupdate", L"wnd_forceupdate.xml", L"btnCancel", std::move(info)),
        m_quitOnClose(quitOnClose) {}

 protected:
  void OnBuilt() override { ShowDescription(); }
  bool ClosesFromTitle() const override { return false; }
  void OnDestroy() override;

 private:
  bool m_quitOnClose;
};

// Replaces every "<br>" with a line feed.
std::wstring BreaksToLines(std::wstring text);
