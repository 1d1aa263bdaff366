#pragma once
// The picture slide show: each picture holds for 30 frame requests (an animated GIF with more
// frames for as many as it has), then the next one in the list comes.
#include <memory>
#include <string>
#include <vector>

#include "BaseSource.h"

class CxImage;

class PicSource : public BaseSource {
 public:
  PicSource();
  ~PicSource() override;

  const unsigned char* GetFrame(int* len, std::int64_t* start, std::int64_t* stop) override;
  // An exact duplicate is not added again; deleting an unlisted path changes nothing.
  bool AddPic(const wchar_t* path);
  bool DeletePic(const wchar_t* path);
  void DeleteAllPic();
  int PicCount() const { return static_cast<int>(paths_.size()); }
  // The next switch shows picture i.
  void SetNextIndex(int i) { next_ = i; }

  // The image kit's format for a path, by its extension.
  static std::uint32_t FormatOfPath(const std::wstring& path);

 private:
  static constexpr int kHoldRequests = 30;
  bool Draw(CxImage* picture);

  std::vector<std::wstring> paths_;
  int next_ = 0;
  std::wstring current_;
  std::unique_ptr<CxImage> picture_;
  std::uint32_t format_ = 0;
  int passes_ = kHoldRequests;  // the first request switches at once
  int animationFrame_ = 0;
  bool decodeNeeded_ = false;
  std::vector<unsigned char> frame_;
};
