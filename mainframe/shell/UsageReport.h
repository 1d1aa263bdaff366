#pragma once
// Usage statistics for the product's statistics service. Every report is fire-and-forget: it
// is built on the calling thread, sent by its own request thread (CURLRequest), and its answer
// and any failure are ignored. The GET reports carry their values as a JSON array of strings
// in the "args" query value, percent-encoded; the beauty reports are signed JSON documents sent
// by POST.
//
// Settings (CorvaneBobo.ini): "StatHost" the statistics host, "LinkCounterHost" the
// link-counter host (both as "http://host[:port]"), "StatSignKey" the signing key the
// statistics service shares with the program.
#include <memory>
#include <string>

#include "CurlRequest.h"

// Behaviour ids the program's own modules send.
constexpr int kBehaviorStartup = 1344;
constexpr int kBehaviorCrash = 1345;
constexpr int kBehaviorSearch = 1346;
constexpr int kBehaviorSongPlay = 1348;

// Beauty-report action ids.
constexpr int kBeautyOn = 10001;
constexpr int kBeautyOff = 10002;

// The played song, as the song list knows it.
struct PlayStatInfo {
  std::wstring MusicFileHash;
  std::wstring FileName;
  int Bitrate = 0;
  bool IsLocalMusic = false;
};

// "link.aspx?id=19937" on the link-counter host.
void ReportStartupPing();
// "service.php?act=behaviorService&mtd=behavior": [action id, MAC, version, OS].
void ReportBehavior(int actionId);
void ReportStartup();
void ReportSearch();
void ReportSongPlay();
// "service.php?act=behaviorService&mtd=func": [action id, MAC, version, OS, value, text].
void ReportFuncStat(int actionId, int value, const std::wstring& text);
// "service.php?act=StatService&mtd=playStat": [hash, file name, bit rate, MAC, "1" local or
// "2" online, "0", version, OS].
void ReportPlayStat(const PlayStatInfo& song);
// "service.php?act=StatService&mtd=searchStat": [keyword, MAC, version, OS].
void ReportSearchStat(const std::wstring& keyword);

// The beauty reports, from the main window's creation to its WM_CLOSE; outside that span they
// are dropped. UI thread only.
class CReportBeautifyStat {
 public:
  // Answers are not read.
  class CURLRequestDelegate : public CURLRequest::Delegate {
   public:
    void OnRequestComplete(const std::shared_ptr<CURLRequest::Task>& task, int code) override {}
  };

  static void CreateInstance();
  static void DestroyInstance();
  // Null outside the span above.
  static CReportBeautifyStat* GetInstance();

  // POST "/tembra/report/commonReport" {"actionId","checksum","velnorId","mid"}; the checksum
  // is the MD5 of the document {"actionId","velnorId","mid"} with the signing member added.
  void Report(int actionId);

 private:
  CReportBeautifyStat();

  std::shared_ptr<CURLRequestDelegate> delegate_;
};

void ReportBeautifySwitch(bool on);
void ReportBeautifyAction(int actionId);
