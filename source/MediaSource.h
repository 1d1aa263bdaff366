#pragma once
// The media-file source: the playback graph's newest picture, fitted into the frame.
#include <string>
#include <vector>

#include "BaseSource.h"
#include "MediaGraph.h"

class CMediaSource : public BaseSource {
 public:
  CMediaSource();
  ~CMediaSource() override;

  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override;
  bool StartPlayMedia(const wchar_t* path, HWND notify, const std::wstring& audioDevice);
  void StopPlayMedia();
  MediaGraph& Graph() { return graph_; }

 private:
  MediaGraph graph_;
  bool stopped_ = true;
  std::vector<unsigned char> frame_;
  std::vector<unsigned char> copy_;
};
