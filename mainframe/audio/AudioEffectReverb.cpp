/*
 * Owns one reverb engine set up for 44100 Hz stereo, and a mode list that pairs display names with
 * preset rows. Init builds the list, replaces any earlier engine, applies fixed stage settings and
 * returns 0 or a negative code. ChangeMode maps a list index to a preset and loads it into the
 * engine; GetModeList supplies the names in the same order, so a UI position is also a ChangeMode
 * index.
 */
#include "AudioEffectReverb.h"

#include "ReverbEngine.h"

namespace {

// Names of the preset rows 0 to 112, in row order.
const wchar_t* const kPresetNames[kReverbPresetCount] = {
    L"一般(默认)",
    L"四周为软垫的小房间",
    L"KTV房间",
    L"浴室",
    L"起居室",
    L"石头屋",
    L"大礼堂",
    L"音乐厅",
    L"山洞",
    L"大舞台/竞技场",
    L"飞机棚",
    L"铺地毯的走廊",
    L"一般走廊",
    L"石质走廊",
    L"胡同/小巷子",
    L"森林",
    L"城市广场",
    L"山脉之中(群山中)",
    L"矿场",
    L"广阔的平地",
    L"停车场",
    L"大型水管道",
    L"水下",
    L"半昏迷状态",
    L"眩晕状态",
    L"疯狂状态",
    L"城堡，小房间",
    L"城堡，短通道",
    L"城堡，中等房间",
    L"城堡，大房间",
    L"城堡，长通道",
    L"城堡，大厅",
    L"城堡，厨房",
    L"城堡，庭院",
    L"城堡，小亭子",
    L"工厂，小房间",
    L"工厂，短通道",
    L"工厂，中等房间",
    L"工厂，大房间",
    L"工厂，长通道",
    L"工厂，大厅",
    L"工厂，厨房",
    L"工厂，厂院",
    L"工厂，小亭子",
    L"冰宫，小房间",
    L"冰宫，短通道",
    L"冰宫，中等房间",
    L"冰宫，大房间",
    L"冰宫，长通道",
    L"冰宫，大厅",
    L"冰宫，厨房",
    L"冰宫，花园",
    L"冰宫，小亭子",
    L"空间站，小房间",
    L"空间站，短通道",
    L"空间站，中等房间",
    L"空间站，大房间",
    L"空间站，长通道",
    L"空间站，中心厅",
    L"空间站，厨房",
    L"空间站，植物园",
    L"木屋，小房间",
    L"木屋，短通道",
    L"木屋，中等房间",
    L"木屋，大房间",
    L"木屋，长通道",
    L"木屋，大厅",
    L"木屋，厨房",
    L"木屋，花圃",
    L"木屋，植物园",
    L"体育场/馆，空的体育场",
    L"体育场/馆，壁球场",
    L"体育场/馆，小游泳馆",
    L"体育场/馆，大游泳馆",
    L"体育场/馆，健身房",
    L"体育场/馆，爆满的球场",
    L"体育场/馆，体育场的扩音器",
    L"工作间",
    L"学校大阶梯教室",
    L"自习室",
    L"小型房车",
    L"大型房车",
    L"地下圆顶屋",
    L"小管道",
    L"圆顶圣保罗",
    L"细长管道",
    L"大管道",
    L"会发生共振的管道",
    L"后花园",
    L"起伏的平原",
    L"很深的峡谷",
    L"小溪",
    L"山谷",
    L"心情，愉快、平和",
    L"心情，沉重的",
    L"心情，回忆中",
    L"驾驶/车辆，评论、旁白",
    L"驾驶/车辆，停车库",
    L"驾驶/车辆，赛车",
    L"驾驶/车辆，运动版跑车，轿跑",
    L"驾驶/车辆，顶级奢华车",
    L"驾驶/车辆，爆满的看台",
    L"驾驶/车辆，空的看台",
    L"驾驶/车辆，隧道",
    L"城市，街道间",
    L"城市，地铁",
    L"城市，博物馆",
    L"城市，图书馆",
    L"城市，地下通道",
    L"城市，废弃的市区",
    L"布满灰尘的房间",
    L"教堂，礼拜室",
    L"小水房",
};

constexpr wchar_t kOffName[] = L"无";

}  // namespace

CAudioEffectReverb::CAudioEffectReverb() = default;

CAudioEffectReverb::~CAudioEffectReverb() { Release(); }

// Release first, so calling Init again does not keep an earlier engine. Each failure after
// creation destroys the new engine and leaves m_pEngine null.
long CAudioEffectReverb::Init() {
  BuildModeList();
  Release();
  m_pEngine = ReverbEngineCreate();
  if (m_pEngine == nullptr) return kErrEngineNotCreated;
  if (ReverbEngineSetSampleRate(44100, m_pEngine) != 0) {
    Release();
    return kErrSampleRateRefused;
  }
  if (ReverbEngineSetChannels(2, m_pEngine) != 0) {
    Release();
    return kErrChannelsRefused;
  }
  Configure();
  return 0;
}

// Clearing first keeps a repeated Init from doubling the list. The off entry goes in front, so a
// list index is the preset row plus one: index 3 selects row 2, "KTV房间".
void CAudioEffectReverb::BuildModeList() {
  m_modes.clear();
  for (int row = 0; row < kReverbPresetCount; ++row) m_modes.emplace_back(kPresetNames[row], row);
  m_modes.insert(m_modes.begin(), {kOffName, -1});
}

// Settings that do not depend on the chosen mode, applied once per Init. ChangeMode later touches
// only the two reverb stages.
void CAudioEffectReverb::Configure() {
  ReverbEngineSetSwitch(kReverbSwitch2001, 1, m_pEngine);
  ReverbEngineSetSwitch(kReverbSwitch2002, 1, m_pEngine);
  ReverbEngineSetSwitch(kReverbSwitch2003, 1, m_pEngine);
  ReverbEngineSetBandStage(3.0f, 1.0f, 6.0f, m_pEngine);
  ReverbEngineSetStereoStage(1.6f, 0.8f, m_pEngine);
  ReverbEngineSetSwitch(kReverbSwitch1001, 1, m_pEngine);
  ReverbEngineSetSwitch(kReverbSwitch1002, 1, m_pEngine);
  ReverbEngineSetSwitch(kReverbSwitch1003, 1, m_pEngine);
  ReverbEngineSetSwitch(kReverbSwitch1004, 1, m_pEngine);
  ReverbEngineSetFilterFrequency(8000, m_pEngine);
  // Any entries past the two given ones are zero.
  const float harmonics[HarmonicShaper::kHarmonics] = {1.0f, 0.05f};
  ReverbEngineSetHarmonics(harmonics, m_pEngine);
  ReverbEngineSetBandStage2(2.0f, 0.7f, 4.0f, m_pEngine);
}

void CAudioEffectReverb::ChangeMode(const int& index) {
  // scoped_lock takes both mutexes without deadlocking against another caller that locks them in a
  // different order.
  std::scoped_lock hold(m_listLock, m_engineLock);
  // An index out of range does nothing, and so does the preset already current. Because the list
  // starts with preset -1 and m_nCurrentPreset also starts at -1, choosing "off" first does
  // nothing.
  if (index >= 0 && static_cast<size_t>(index) < m_modes.size() &&
      m_modes[static_cast<size_t>(index)].second != m_nCurrentPreset) {
    const int preset = m_modes[static_cast<size_t>(index)].second;
    m_nCurrentPreset = preset;
    // Turning the reverb off only clears the flag; the engine keeps its last preset.
    m_bEnabled = preset >= 0;
    // After Release there is no engine left to set.
    if (m_bEnabled && m_pEngine != nullptr) {
      ReverbEngineSetReverb1(preset, 1.0f, 0.3f, m_pEngine);
      ReverbEngineSetReverb2(preset, 0.5f, 0.5f, m_pEngine);
      // The engine is reset after both stages change.
      ReverbEngineReset(m_pEngine);
    }
  }
}

// The names come back in list order, so entry 0 is always the off mode.
void CAudioEffectReverb::GetModeList(std::vector<std::wstring>& names) {
  names.clear();
  names.reserve(m_modes.size());
  for (const auto& mode : m_modes) names.push_back(mode.first);
}

// Clearing the pointer makes Engine() return null and makes ChangeMode skip the engine until Init
// runs again.
void CAudioEffectReverb::Release() {
  ReverbEngineDestroy(m_pEngine);
  m_pEngine = nullptr;
}
