// The compositor's lyric overlay operations.
#include "VideoSource.h"

// Every setter below works on this one overlay. The writer holds its own share of it through
// SetWriterLyric, so a pass can still blend it while the compositor is being torn down.
void VideoSource::InitLyric() {
  m_lyric = std::make_shared<LyricOverlay>();
  SetWriterLyric(m_lyric);
}

// Like the calls that follow, this does nothing while `m_lyric` is null, which is only before
// InitLyric has run.
void VideoSource::SetLyricTextType(wchar_t* face) {
  if (m_lyric != nullptr) m_lyric->SetTextType(face);
}

void VideoSource::SetLyricTextColor(unsigned long unplayed, unsigned long played) {
  if (m_lyric != nullptr) m_lyric->SetTextColor(unplayed, played);
}

void VideoSource::SetLyricPosY(int y) {
  if (m_lyric != nullptr) m_lyric->SetPosY(y);
}

void VideoSource::ShowLyric(wchar_t* zorPath, std::vector<AccompanyTime>& gaps, int& offset) {
  if (m_lyric != nullptr) m_lyric->Show(zorPath, gaps, offset);
}

void VideoSource::LyricChange(unsigned long ms) {
  if (m_lyric != nullptr) m_lyric->Change(ms);
}

void VideoSource::HideLyric(bool hide) {
  if (m_lyric != nullptr) m_lyric->Hide(hide);
}

bool VideoSource::IsLyricShown() const { return m_lyric != nullptr && m_lyric->Shown(); }

std::vector<unsigned char> VideoSource::LyricOverlayCopy() {
  return m_lyric != nullptr ? m_lyric->Copy() : std::vector<unsigned char>();
}

// The bits-per-pixel argument is ignored; the blend receives only the two sizes and the position.
void VideoSource::BmpAddLyric(unsigned char* frame, unsigned char* overlay, int frameWidth,
                              int frameHeight, int overlayWidth, int overlayHeight,
                              int /*bitsPerPixel*/, int x, int y) {
  LyricOverlay::Blend(frame, overlay, frameWidth, frameHeight, overlayWidth, overlayHeight, x, y);
}
