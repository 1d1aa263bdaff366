#pragma once
// The video-codec package download. Until the package download lands nothing is ever
// downloading.
class VideoCodecDownloader {
 public:
  bool IsBusy() const { return false; }
  void Cancel() {}
};
