#pragma once
// The new-user guide: pictures laid over the whole main window, each with a "next" and a
// "close" area drawn into it. While it shows it hides the main window's other child windows,
// and dragging it moves the main window.
#include <functional>
#include <vector>

#include "duilib/UIlib.h"

class NewGuideWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  // The hot areas in client coordinates, bounds excluded.
  static constexpr RECT kNextArea{766, 593, 853, 626};
  static constexpr RECT kCloseArea{866, 593, 954, 626};

  NewGuideWnd() = default;
  ~NewGuideWnd() override;
  // The first page, and showing allowed again.
  void Reset();
  // Nothing once closed, until Reset.
  void ShowGuide();
  void HideGuide();
  void Notify(DuiLib::TNotifyUI& msg) override {}
  // Called before the siblings are hidden, so that the video panel has its windows in place.
  void SetVideoPanelRefresh(std::function<void()> refresh) {
    m_refreshVideoPanel = std::move(refresh);
  }

  int GetPage() const { return m_nPage; }
  DuiLib::CControlUI* GetBackground() const { return m_pBackground; }
  const std::vector<HWND>& GetHiddenWindows() const { return m_hiddenWindows; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"NewGuideWnd"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void HideSiblings();
  void ShowPage();
  // Whether the skin has the page's picture.
  static bool HasPage(int page);
  void OnMouseMove(POINT client);
  void OnButtonDown(POINT client);

  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CControlUI* m_pBackground = nullptr;
  int m_nPage = 0;
  bool m_bEnabled = true;
  bool dragging = false;
  POINT lastCursor{0, 0};
  std::vector<HWND> m_hiddenWindows;
  std::function<void()> m_refreshVideoPanel;
};
