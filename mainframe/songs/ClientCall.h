#pragma once
// The scripting object the song service's pages get as window.external: SuperCall (a
// command number and a JSON text) probes for the program and adds, shows, plays and downloads
// songs in the main window's lists. UI thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MgrSongList.h"
#include "SongItemInfo.h"
#include "com/OleAuto.h"
#include "utility/HtmlBrowserCtrl.h"

class IClientCallHost {
 public:
  virtual CMgrSongList& GetSongListManager() = 0;
  // Where play-while-download cache files go.
  virtual std::wstring GetSongBufferFolder() = 0;
  // Leaves alone an entry of the same data key that is local, queued or downloading;
  // otherwise adds the record when missing and starts its download.
  virtual void DownloadPageSong(const SongItemInfo& song) = 0;

 protected:
  ~IClientCallHost() = default;
};

class ClientCall final : public IDispatch {
 public:
  static constexpr DISPID kDispSuperCall = 100;

  explicit ClientCall(IClientCallHost* host) : m_host(host) {}

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // The clock of the double-click guard; a new clock forgets the stored time.
  static void SetTickSource(std::function<DWORD()> ticks);

 private:
  ~ClientCall() = default;
  HRESULT SongCommand(int command, const std::wstring& json);

  volatile LONG m_refs = 1;
  IClientCallHost* m_host;
};

// The document queries the page patches use; a browser without a document gives nothing.
std::wstring GetElementInnerHtml(const CHtmlElement& element);
std::vector<CHtmlElement> GetElementsByTagName(CHtmlBrowserCtrl* document, const std::wstring& tag);
// The first element of the tag whose inner HTML is exactly innerHtml.
std::optional<CHtmlElement> FindElementByTagAndInnerHtml(CHtmlBrowserCtrl* document,
                                                         const std::wstring& tag,
                                                         const std::wstring& innerHtml);
