#pragma once
// The recording-finished windows: after a video recording a snapshot of the picture beside the
// video and a window that shows it; after an audio recording a window that opens its folder or
// plays it from the song list.
#include <functional>
#include <string>

#include "MgrPageBase.h"
#include "WndPopupBase.h"
#include "mfc/String.h"

class CMgrMyVideo;

// Opens the file manager on the file's folder with the file selected; the folder alone when the
// file cannot be selected.
void OpenRecordingFolder(const std::wstring& file);

class CWndRecVideo : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  CWndRecVideo(const CString& videoFile, const CString& snapshot);
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndRecVideo"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  DuiLib::CPaintManagerUI m_pm;
  CString m_strVideoFile;
  CString m_strSnapshot;
};

class CWndRecAudio : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  // Plays the recording's entry; false when the list no longer holds it.
  using Listen = std::function<bool(const std::wstring& dataKey, int listKey)>;
  CWndRecAudio(const CString& audioFile, const CString& dataKey, int listKey, Listen listen);
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CWndRecAudio"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  DuiLib::CPaintManagerUI m_pm;
  CString m_strAudioFile;
  CString m_strDataKey;
  int m_nListKey;
  Listen m_listen;
};

class CMgrWndRecord : public CMgrPageBase {
 public:
  CMgrWndRecord(HWND* ownerWindow, VideoSource** videoSource, CMgrMyVideo* myVideo)
      : CMgrPageBase(ownerWindow, videoSource), m_pMgrMyVideo(myVideo) {}

  void SetVideoFile(const CString& path) { m_strVideoFile = path; }
  void SetAudioFile(const CString& path) { m_strAudioFile = path; }
  const CString& GetVideoFile() const { return m_strVideoFile; }
  const CString& GetAudioFile() const { return m_strAudioFile; }
  const CString& GetSnapshotFile() const { return m_strSnapshot; }

  // A photo of the picture in the video's folder; too long a folder gives none.
  void TakeSnapshot(const CString& videoPath);
  CWndRecVideo* ShowRecVideoWnd();
  CWndRecAudio* ShowRecAudioWnd(const CString& dataKey, int listKey);

  // How the popups find the video panel window that owns them, and how the audio window plays
  // a recording; the main window sets both.
  void SetPopupOwner(std::function<HWND()> owner) { m_popupOwner = std::move(owner); }
  void SetListenHandler(CWndRecAudio::Listen listen) { m_listen = std::move(listen); }

 private:
  HWND PopupOwner() const;

  CString m_strVideoFile;
  CString m_strAudioFile;
  CString m_strSnapshot;
  CMgrMyVideo* m_pMgrMyVideo;
  std::function<HWND()> m_popupOwner;
  CWndRecAudio::Listen m_listen;
};
