#pragma once
// The camera-effect library: beauty, haze removal, light, pendant and title effects drawn in
// place into 640 x 480 frames. Add calls come from the writer thread while Start, Stop and Set
// calls come from the UI thread (SetTitleText also from a downloader's), so each object locks
// itself. Frames are 4 bytes a pixel (the camera frame) unless an Add call says otherwise.
#include <mutex>
#include <string>
#include <vector>

#include "win32/Types.h"

class IPrismade {
 public:
  IPrismade();
  explicit IPrismade(HWND window);
  virtual ~IPrismade();
  IPrismade(const IPrismade&) = delete;
  IPrismade& operator=(const IPrismade&) = delete;

  // Beauty: a session of the beauty filter on the window, opened and closed on the drawing
  // thread; refused without a window the filter can draw on. The mode picks the filter's
  // chain, the preset its tone curve, smoothing its strength; a matte's alpha mixes filtered
  // and original.
  virtual bool StartBeautify(HWND window, int preset);
  virtual void StopBeautify();
  virtual void SetBeautifyMatte(unsigned char* pixels, int width, int height, int bits);
  virtual void SetRoughAndSmooth(const float& value);
  virtual void SetFeatherAndClear(const float& value);
  virtual void AddBeautify(unsigned char* frame, int width, int height, int mode);

  // Haze removal (dark channel).
  virtual bool StartHazeRemove();
  virtual void StopHazeRemove();
  virtual void AddHazeRemove(unsigned char* frame, int width, int height, double strength);

  virtual bool StartLight();
  virtual void StopLight();
  virtual void SetLightPath(const wchar_t* path, int n);
  virtual void AddLightEffect(unsigned char* frame, int width, int height);

  virtual bool StartPendant();
  virtual void StopPendant();
  virtual void SetPendantPicPath(const wchar_t* path);
  virtual void AddPendantEffect(unsigned char* frame, int width, int height);

  // Title over the 24-bit composed frame.
  virtual bool StartTitle();
  virtual void StopTitle();
  virtual void SetTitleText(const wchar_t* text);
  virtual void SetTitlePos(int pos);
  virtual void SetTitleStyle(int style);
  virtual void SetTitleState(int state);
  virtual void AddTitleEffect(unsigned char* frame, int width, int height);

  virtual bool IsSupport(HWND window);
  // The drawing thread ends: per-thread drawing state is let go there.
  virtual void ThreadEnd();

 protected:
  std::mutex lock_;
  HWND window_ = nullptr;
  bool haze_ = false;
  bool beauty_ = false;
  bool supportAsked_ = false;  // since the last start
  bool supported_ = false;
  int preset_ = 0;
  float smooth_ = 0.5f;
  std::vector<unsigned char> matte_;  // alpha per pixel, empty for none
  void* session_ = nullptr;           // the filter's, on the drawing thread
  std::vector<unsigned char> original_;
  // "<base>.cvi": a PNG picture with alpha, stretched over the frame; the pendant is blended
  // by its alpha, the light added by it.
  static std::vector<unsigned char> LoadCvi(const wchar_t* base);
  static void Overlay(const std::vector<unsigned char>& picture, unsigned char* frame, int width,
                      int height, bool add);
  bool light_ = false;
  bool pendant_ = false;
  std::vector<unsigned char> lightPicture_;
  std::vector<unsigned char> pendantPicture_;
  bool title_ = false;
  std::string titleText_;  // UTF-8
  int titlePos_ = 0;
  int titleStyle_ = 0;
  int titleState_ = 0;
  int scroll_ = 0;
};
