#pragma once
// The volume and pitch buttons of the play bar, each with a vertical slider in a popup panel
// that opens while the mouse rests on the button. Each applies its value to the audio engine
// and stores it in the settings file at once.
#include <string>

#include "duilib/UIManager.h"

namespace DuiLib {
class CButtonUI;
class CSliderUI;
class CTextUI;
class CVerticalLayoutUI;
}  // namespace DuiLib

struct SliderPopupLayout {
  RECT button;
  const wchar_t* tooltip;
  const wchar_t* normalImage;
  const wchar_t* hotImage;
  const wchar_t* pushedImage;
  RECT panel;
  const wchar_t* panelImage;
  RECT slider;  // inside the panel
  const wchar_t* foreImage;
  int minimum;
  int maximum;
  int value;
};

class CMgrSlider {
 public:
  virtual ~CMgrSlider() = default;
  // Adds the button, the hidden panel and its slider to "whole", then applies the setting.
  void Create(DuiLib::CPaintManagerUI* manager, const SliderPopupLayout& layout);
  // Hovering the button opens the panel; leaving the panel (and the button below it) closes it.
  void OnMouseMove(POINT screenPoint, DuiLib::CPaintManagerUI* manager);
  // True when the click was on its own button.
  bool OnClickNotify(DuiLib::TNotifyUI& msg);
  // True when the value change was of its own slider.
  bool OnValueChangedNotify(DuiLib::TNotifyUI& msg);

  DuiLib::CButtonUI* GetButton() const { return m_pButton; }
  DuiLib::CVerticalLayoutUI* GetPanel() const { return m_pPanel; }
  DuiLib::CSliderUI* GetSlider() const { return m_pSlider; }

  // Applies the stored setting to the engine and the slider (again, for a new player).
  virtual void Apply() = 0;

 protected:
  virtual void OnValueChanged() = 0;
  virtual void OnClick() = 0;

  DuiLib::CButtonUI* m_pButton = nullptr;
  DuiLib::CVerticalLayoutUI* m_pPanel = nullptr;
  DuiLib::CSliderUI* m_pSlider = nullptr;
};

// Speaker volume: SPEAKERVOLUME and ISSPEAKERMUTE; dragging to 0 mutes, dragging up unmutes.
class CMgrVolumeCtrller : public CMgrSlider {
 public:
  void Apply() override;

 protected:
  void OnValueChanged() override;
  void OnClick() override;

 private:
  void ShowMuted(bool muted);
};

// Accompaniment pitch: MIC_PITCH, positions 0 to 8 with 4 the original key. The panel says
// which way the slider raises and lowers, and the key it is at.
class CMgrPitchCtrller : public CMgrSlider {
 public:
  static float PitchFactor(int position);
  static const wchar_t* PitchTip(int position);
  // The key in a word or two: "原调", "+1" to "+4", "-1" to "-4".
  static std::wstring PitchValueText(int position);

  void Apply() override;
  // The panel's text of the key the slider is at (null before the panel exists).
  DuiLib::CTextUI* GetValueText() const { return m_pValueText; }

 protected:
  void OnValueChanged() override;
  void OnClick() override;

 private:
  void ApplyPosition(int position);
  // The panel's words, added once beside the slider.
  void AddWords();
  // The slider's tooltip and the panel's words for the position.
  void ShowPosition(int position);

  DuiLib::CTextUI* m_pValueText = nullptr;
};
