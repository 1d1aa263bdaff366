/*
 * Shows text in the song-name label "txtSongName" and, when its measured width passes 234 pixels,
 * scrolls it as a marquee. A copy of the text in "txtSongNameOther" follows right after it, and
 * each 30 ms tick of the owner's timer moves both labels one pixel left. ShowText is the one path
 * that sets the text, so every change stops a running scroll before the new width is measured.
 */
#include "MgrLoopSongname.h"

#include "PlayOrder.h"
#include "win32/Format.h"
#include "win32/Strings.h"

namespace {

constexpr const wchar_t* kConnecting = L"正在连接...";

RECT Placed(RECT rc, int left, int width) {
  rc.left = left;
  rc.right = left + width;
  return rc;
}

}  // namespace

// The labels are looked up on first use and cached. Only the main label is required; the second
// one only makes scrolling possible.
bool CMgrLoopSongname::FindLabels() {
  if (m_pPaintManager == nullptr) return false;
  if (m_pName == nullptr) m_pName = m_pPaintManager->FindControl(L"txtSongName");
  if (m_pOther == nullptr) m_pOther = m_pPaintManager->FindControl(L"txtSongNameOther");
  return m_pName != nullptr;
}

void CMgrLoopSongname::SetSongName(const std::wstring& text, bool connecting) {
  if (connecting) {
    m_strPending = text;
    ShowText(kConnecting);
  } else {
    m_strPending.clear();
    ShowText(text);
  }
}

void CMgrLoopSongname::ShowPendingName() { ShowText(m_strPending); }

void CMgrLoopSongname::ShowBuffering(int64_t percent) {
  ShowText(win32::FormatWide(L"正在缓冲%lld%%...", static_cast<long long>(percent)));
}

void CMgrLoopSongname::ShowText(const std::wstring& text) {
  if (!FindLabels()) return;
  m_pName->SetText(text.c_str());
  // Stopping first puts both labels back at the resting width of 240 before the new text is
  // measured, so a short text never keeps scrolling.
  if (m_bScrolling) StopScrolling();
  const int width = SongNameWidth(text);
  if (width > kScrollAbovePixels) StartScrolling(width);
}

void CMgrLoopSongname::LayOut(int width) {
  m_pName->SetPos(Placed(m_pName->GetPos(), kLeft, width));
  if (m_pOther != nullptr) m_pOther->SetPos(Placed(m_pOther->GetPos(), kLeft + width, width));
}

void CMgrLoopSongname::StartScrolling(int width) {
  if (m_pOther == nullptr) return;
  m_pOther->SetText(m_pName->GetText());
  // The 24 extra pixels leave a gap between the end of one copy and the start of the next.
  LayOut(width + 24);
  ::SetTimer(GetOwnerWindow(), kTimer, kTimerMs, nullptr);
  m_bScrolling = true;
}

void CMgrLoopSongname::StopScrolling() {
  if (m_pOther != nullptr) m_pOther->SetText(L"");
  LayOut(kRestWidth);
  ::KillTimer(GetOwnerWindow(), kTimer);
  m_bScrolling = false;
}

void CMgrLoopSongname::OnScrollTimer() {
  if (!FindLabels() || m_pOther == nullptr) return;
  RECT first = m_pName->GetPos();
  RECT second = m_pOther->GetPos();
  OffsetRect(&first, -1, 0);
  OffsetRect(&second, -1, 0);
  // Once a label's right edge passes left of 10, it is moved to start at the other label's right
  // edge, so the two copies keep alternating without a jump.
  if (first.right < kLeft)
    first = Placed(first, second.right, first.right - first.left);
  else if (second.right < kLeft)
    second = Placed(second, first.right, second.right - second.left);
  m_pName->SetPos(first);
  m_pOther->SetPos(second);
}
