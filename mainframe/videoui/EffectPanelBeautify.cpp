// The beautify page: presets from the program's "effect/beautify" pictures, two of them with a
// mask, the degree slider, the quality/performance choice and the smoothing sliders.
#include <png.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "EffectInfoIni.h"
#include "MgrEffectPanel.h"
#include "PanelControls.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "utility/Files.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using panelui::Control;
using panelui::Slider;

namespace {

// A mask must be exactly 640x480 and carry alpha; LoadMaskImage rejects any other picture.
constexpr int kMaskWidth = 640;
constexpr int kMaskHeight = 480;
// These are positions in m_beautifyPaths, that is in the sorted file list, whose presets carry a
// mask picture.
constexpr int kMaskPresetOne = 13;
constexpr int kMaskPresetTwo = 14;
constexpr int kReportBeautify = 1362;
constexpr int kPrefixChars = 5;  // the sortable prefix of a preset's file name

// Set only through SetProgramFolderForTests; while it is empty, GetProgramFolder falls back to the
// executable's folder.
std::mutex g_programFolderLock;
std::wstring g_programFolder;

// The name a preset shows: its file name without the prefix; empty when the title is no
// longer than the prefix.
std::wstring DisplayName(const std::wstring& file) {
  // For example, "0001_Soft.jpg" has a title of 9 characters, which is more than 5, so the result
  // is "Soft.jpg"; "0001.jpg" has a title of 4 and gives empty. The result keeps the extension,
  // which Caption strips.
  const auto dot = file.rfind(L'.');
  const std::size_t title = dot == std::wstring::npos ? file.size() : dot;
  return title > kPrefixChars ? file.substr(kPrefixChars) : std::wstring();
}

// For example, "0001_Soft.jpg" gives "Soft". An empty display name gives an empty caption.
std::wstring Caption(const std::wstring& file) {
  const std::wstring display = DisplayName(file);
  const auto dot = display.rfind(L'.');
  return dot == std::wstring::npos ? display : display.substr(0, dot);
}

// Under quality, index 0 and the two mask presets use mode 2 and the others mode 3; performance
// always uses mode 1.
bool UsesQualityTwo(int index) {
  return index == 0 || index == kMaskPresetOne || index == kMaskPresetTwo;
}

// Only '/' is treated as a separator, matching the paths built in this file.
std::wstring FileNameOf(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SetProgramFolderForTests(const std::wstring& folder) {
  std::lock_guard<std::mutex> hold(g_programFolderLock);
  g_programFolder = folder;
  // A trailing '/' is ensured so that callers can append "init/mask/" or "effect/beautify/"
  // directly. An empty folder stays empty and brings back the executable-folder fallback.
  if (!g_programFolder.empty() && g_programFolder.back() != L'/') g_programFolder += L'/';
}

std::wstring GetProgramFolder() {
  {
    std::lock_guard<std::mutex> hold(g_programFolderLock);
    // The lock is released before GetExeDir runs.
    if (!g_programFolder.empty()) return g_programFolder;
  }
  return GetExeDir() + L"/";
}

std::wstring GetMaskPath(const std::wstring& name) {
  return GetProgramFolder() + L"init/mask/" + name;
}

bool LoadMaskImage(e::Bitmap& bitmap, const std::wstring& path) {
  // The whole file is read into memory so that libpng's simplified API can parse it from a buffer.
  std::ifstream in(win32::ToPath(path), std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  png_image image;
  // The simplified API expects the struct zeroed, with only version set, before begin_read.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  // The source format is checked before it is replaced by PNG_FORMAT_RGBA below.
  const bool usable = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0 && image.width == kMaskWidth &&
                      image.height == kMaskHeight;
  if (!usable) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE uses the new RGBA format: 640*480*4 = 1228800 bytes.
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  // A negative stride stores the rows bottom up, as the bitmap keeps them.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), -kMaskWidth * 4, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // A 32-bit bitmap takes the RGBA bytes unchanged; a buffer smaller than the pixels makes the
  // load fail instead of copying.
  if (!bitmap.Create(kMaskWidth, kMaskHeight, 32, 0) || bitmap.GetBufferSize() < pixels.size())
    return false;
  std::memcpy(bitmap.GetBits(), pixels.data(), pixels.size());
  return true;
}

void CMgrEffectPanel::LoadBeautifyList(bool checkSupport) {
  // Rebuilds the list from scratch. Option names carry the position in m_beautifyPaths, which
  // OnBeautifyClick parses back.
  DuiLib::CContainerUI* list = panelui::Container(m_pm, L"layoutBeautifyEffectList");
  if (list != nullptr) list->RemoveAll();
  m_beautifyPaths.clear();
  const std::wstring folder = GetProgramFolder() + L"effect/beautify/";
  // Ordinal order: the presets with masks must keep their numbers.
  for (const std::wstring& file : ListJpgFiles(folder)) {
    const std::wstring path = folder + file;
    const std::wstring name = L"beautify_effect_name_" + std::to_wstring(m_beautifyPaths.size());
    AddPictureItem(list, path, name, DisplayName(file), Caption(file));
    m_beautifyPaths.push_back(path);
  }
  // For a saved preset only its radio is reselected here, and the effect is not restarted. Without
  // a saved preset the degree slider is disabled and reset.
  if (ReadEffectInfoInt(L"Beautify_Info", L"Beautify_be_Unsed", 0) >= 1) {
    const int index = ReadEffectInfoInt(L"Beautify_Info", L"Beautify_Number", -1);
    if (index >= 0) SetBeautifyOptionSelected(index, true);
  } else {
    SetDegreeControlsEnabled(false);
  }
  VideoSource* source = Source();
  // Without checkSupport, support is assumed whenever a source exists.
  bool supported = source != nullptr;
  // At start-up the GL check waits for a worker once the window shows: it loads the GL driver,
  // which is slow and large, and nothing at start draws with it.
  if (checkSupport) {
    WaitForSupportCheck();
    supported = supported && source->IsSupport(source->GetHwnd());
  }
  // checkSupport also decides whether the support result is reported.
  SetBeautifySupport(supported, checkSupport);
  m_priority.LoadSmoothingSliders();
  // The tips shown at start took support as given.
  if (checkSupport && m_bSupportAssumed && !supported) m_priority.ShowOnState();
  // Marks support as assumed so that OnBeautifySupport stage 0 may start the worker and stage 1
  // may apply its answer; a checked load clears the mark.
  m_bSupportAssumed = !checkSupport && source != nullptr;
}

void CMgrEffectPanel::SetBeautifySupport(bool supported, bool report) {
  if (report) ReportBeautifySwitch(supported);
  // A stored preference counts only with support. For example, a stored 0 without support gives
  // quality false and writes 1 back; with nothing stored, the default follows support.
  const int priority = ReadEffectInfoInt(L"Beautify_Info", L"beautify_priority", supported ? 0 : 1);
  const bool quality = priority == 0 && supported;
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_priority", quality ? 0 : 1);
  m_priority.SetState(quality, supported);
  m_priority.ShowPriority();
}

void CMgrEffectPanel::OnBeautifySupport(WPARAM stage) {
  VideoSource* source = Source();
  if (stage == 0) {
    // Stage 0 starts at most one worker, and only while support is still assumed.
    if (!m_bSupportAssumed || source == nullptr || m_supportCheck.joinable()) return;
    const HWND preview = source->GetHwnd();
    const HWND window = m_pm != nullptr ? m_pm->GetPaintWindow() : nullptr;
    // The worker captures this, so the panel must outlive it until WaitForSupportCheck joins it.
    // The answer goes through m_supportAnswer, and the window is told by posting stage 1.
    m_supportCheck = std::thread([this, source, preview, window] {
      m_supportAnswer = source->IsSupport(preview) ? 1 : 0;
      PostMessageW(window, kMsgBeautifySupport, 1, 0);
    });
    return;
  }
  // Another panel's answer, or none yet.
  if (m_supportAnswer < 0) return;
  // The worker stored its answer before posting, so this join only waits for the thread to end.
  WaitForSupportCheck();
  // exchange(-1) resets the answer, so a repeated stage-1 message returns at the check above.
  const bool supported = m_supportAnswer.exchange(-1) == 1;
  // A visit of the page asked meanwhile.
  if (!m_bSupportAssumed) return;
  m_bSupportAssumed = false;
  SetBeautifySupport(supported, true);
  if (supported) return;
  m_priority.ShowOnState();
  // A beauty restored at start got the quality mode.
  if (m_bBeautifyOn && source != nullptr) source->SetBeautifyMode(1);
}

void CMgrEffectPanel::WaitForSupportCheck() {
  if (m_supportCheck.joinable()) m_supportCheck.join();
}

void CMgrEffectPanel::ApplyBeautify(int index, int degree, bool report) {
  // An out-of-range index such as -1 does nothing.
  if (index < 0 || index >= static_cast<int>(m_beautifyPaths.size())) return;
  const std::wstring name = Caption(FileNameOf(m_beautifyPaths[index]));
  m_slots.Add(kEffectBeautify, name);
  if (report) ReportFuncStat(kReportBeautify, 0, name);
  // Example: index 13 with quality gives mode 2 and then loads index-1.png as the matte.
  const int mode = !m_priority.IsQuality() ? 1 : UsesQualityTwo(index) ? 2 : 3;
  StartBeautify(index, mode);
  VideoSource* source = Source();
  if (index == kMaskPresetOne || index == kMaskPresetTwo) {
    const wchar_t* mask = index == kMaskPresetOne ? L"index-1.png" : L"index-2.png";
    // A mask that does not load leaves the previous one in place.
    if (LoadMaskImage(m_matte, GetMaskPath(mask)) && source != nullptr)
      source->SetBeautifyMatte(m_matte.GetBits(), kMaskWidth, kMaskHeight, 32);
  } else if (source != nullptr) {
    // A preset without a mask clears any matte set earlier.
    source->SetBeautifyMatte(nullptr, 0, 0, 0);
  }
  SetDegreeControlsEnabled(true);
  m_bBeautifyOn = true;
  SaveEffectSlot(kEffectBeautify);
  m_nBeautifyIndex = index;
}

void CMgrEffectPanel::StartBeautify(int index, int mode) {
  if (VideoSource* source = Source()) source->StartBeautifyEffect(source->GetHwnd(), index, mode);
  m_priority.SetBeautifyOn(true);
}

void CMgrEffectPanel::StopBeautify() {
  if (VideoSource* source = Source()) source->StopBeautifyEffect();
  m_priority.SetBeautifyOn(false);
}

void CMgrEffectPanel::OnBeautifyClick(const std::wstring& name) {
  int index = -1;
  // A name not in the beautify_effect_name_N form gives -1 and is ignored, as is a click on the
  // current preset.
  if (std::swscanf(name.c_str(), L"beautify_effect_name_%d", &index) != 1) index = -1;
  if (index == -1 || index == m_nBeautifyIndex) return;
  // The previous option is cleared by hand before the new one is applied.
  if (m_nBeautifyIndex != -1) SetBeautifyOptionSelected(m_nBeautifyIndex, false);
  m_nBeautifyIndex = index;
  SelectBeautify(index);
}

void CMgrEffectPanel::SelectBeautify(int index) {
  ApplyBeautify(index, 0, true);
  // A new preset starts at degree 0 on both the slider and its label.
  if (auto* label = Control(m_pm, L"adjust_beatity_degree_text")) label->SetText(L"0");
  if (auto* slider = Slider(m_pm, L"adjust_beatity_degree_slider")) slider->SetValue(0);
  BringVideoTabForward();
  // These keys let the next LoadBeautifyList reselect this preset.
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_be_Unsed", 1);
  WriteEffectInfoInt(L"Beautify_Info", L"Beautify_Number", m_nBeautifyIndex);
}

void CMgrEffectPanel::SetBeautifyOptionSelected(int index, bool selected) {
  const std::wstring name = L"beautify_effect_name_" + std::to_wstring(index);
  if (auto* option = panelui::Option(m_pm, name.c_str())) option->Selected(selected);
}

void CMgrEffectPanel::SetDegreeControlsEnabled(bool enable) {
  DuiLib::CSliderUI* slider = Slider(m_pm, L"adjust_beatity_degree_slider");
  if (slider == nullptr) return;
  slider->SetEnabled(enable);
  slider->SetMouseEnabled(enable);
  if (enable) return;
  // Disabling also zeroes the slider and its label.
  slider->SetValue(0);
  if (auto* label = Control(m_pm, L"adjust_beatity_degree_text")) label->SetText(L"0");
}

void CMgrEffectPanel::OnPriority(bool quality) {
  m_priority.SetQuality(quality);
  VideoSource* source = Source();
  if (source != nullptr)
    source->SetBeautifyMode(!quality ? 1 : UsesQualityTwo(m_nBeautifyIndex) ? 2 : 3);
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_priority", quality ? 0 : 1);
}

void CMgrEffectPanel::SetRoughAndSmoothValue(int value) {
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_smoothness", value);
  // Slider units are thousandths: 1000 gives 1.0f and 500 gives 0.5f.
  if (VideoSource* source = Source()) source->SetRoughAndSmooth(value / 1000.0f);
}

void CMgrEffectPanel::SetFeatherAndClearValue(int value) {
  WriteEffectInfoInt(L"Beautify_Info", L"beautify_definition", value);
  if (VideoSource* source = Source()) source->SetFeatherAndClear(value / 1000.0f);
}

// Goes through the value setters so the ini and the source get the same defaults that
// LoadSmoothingSliders falls back to.
void CMgrEffectPanel::OnSmoothingDefaults() {
  if (auto* slider = Slider(m_pm, L"slider_rough_smooth")) {
    slider->SetValue(1000);
    SetRoughAndSmoothValue(1000);
  }
  if (auto* slider = Slider(m_pm, L"slider_feather_clear")) {
    slider->SetValue(500);
    SetFeatherAndClearValue(500);
  }
}
