#pragma once
// The program's own HTTP request runner over libcurl: every request runs on a thread of its
// own, bounded by a connect and a total time-out and by the size of its answer (1 MiB), and
// reports to a delegate that it reaches
// only while the delegate is alive. Callers never wait for a request; at exit the transfers
// still under way are ended and every request thread is waited for, so neither a slow nor a
// dead service holds the program, and no request runs on while the process tears down.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/Types.h"

class CURLRequest {
 public:
  struct Task;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The libcurl result code of the finished transfer.
    virtual void OnRequestComplete(const std::shared_ptr<Task>& task, int code) = 0;
    // Percent of the answer received; at most every 300 ms, only while its size is known.
    virtual void OnRequestProgress(const std::shared_ptr<Task>& task, int percent) {}
    virtual void OnRequestSpeed(const std::shared_ptr<Task>& task, double kilobytesPerSecond) {}
  };

  // One request; its thread holds it until the completion call returns.
  struct Task {
    void* handle = nullptr;            // the libcurl handle while the transfer runs
    ULONGLONG lastProgressTime = 0;    // ms ticks of the last progress call
    ULONGLONG startOrElapsedTime = 0;  // ms ticks at creation; the elapsed ms once done
    std::weak_ptr<Delegate> delegate;  // callbacks only while it is alive
    std::FILE* outputFile = nullptr;   // open while the answer goes to the output path
    std::vector<std::string> headers;  // extra request headers
    std::shared_ptr<std::string> answer = std::make_shared<std::string>();
    std::string outputPath;  // empty: the answer goes into `answer`
    size_t received = 0;     // bytes of the answer so far; past 1 MiB the transfer ends
    std::string url;
    int bodyLength = 0;
    std::unique_ptr<char[]> body;  // a zero-ended copy of the POST body; null for a GET
    int reserved = 0;
  };

  // Starts the request on a new thread and returns that thread's id; -1 at once for an empty
  // URL, or when no thread can be started. A body makes it a POST.
  static int Start(const std::string& url, const std::string& outputPath,
                   const std::shared_ptr<Delegate>& delegate, const void* body, int bodyLength,
                   const std::vector<std::string>& headers, int reserved);
  // The request thread's body; takes the std::shared_ptr<Task>* it is given. Returns the
  // libcurl result code, -1 when the transfer could not be set up.
  static DWORD ThreadProc(LPVOID param);

  // Bounds of every transfer started from now on.
  static void SetTimeouts(long connectMs, long totalMs);
  // Ends the transfers under way (their result is libcurl's "aborted") and waits up to the
  // bound for their threads to finish; true when none is left.
  static bool AbortAll(DWORD boundMs);
  // The program ends: no request starts from now on, none still setting up starts its
  // transfer (its result is "aborted"), those under way are ended, and it waits up to the bound
  // for every request thread; true when none is left. Exit calls it.
  static bool EndAll(DWORD boundMs);
  // For tests: runs on every request thread before it sets its transfer up.
  static void SetBeforeTransfer(std::function<void()> hook);
};
