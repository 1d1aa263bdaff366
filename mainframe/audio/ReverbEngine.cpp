/*
 * Implements the flat engine interface over a record that holds settings only. Create allocates
 * the record without throwing, makes two stereo sample queues, designs both low-pass filters and
 * sets both reverb units to stereo on the side pair. Each setter forwards its values to one stage.
 * Changing the rate or a switch ends in ReverbEngineReset, which clears the queues, filters,
 * shapers, band stages and histories and reruns both unit updates. Destroy frees the queues and
 * the units' resources before deleting the record.
 */
#include "ReverbEngine.h"

#include <new>

namespace {

// The position of an id in this array is its index in ReverbEngine::switches.
constexpr int kSwitchIds[ReverbEngine::kSwitches] = {
    kReverbSwitch1001, kReverbSwitch1002, kReverbSwitch1003, kReverbSwitch1004,
    kReverbSwitch2001, kReverbSwitch2002, kReverbSwitch2003,
};

// Both channels get the same low-pass at filterFrequency with Q 1. Design also clears the filter
// state, so every redesign restarts the filter.
void DesignLowPass(ReverbEngine* engine) {
  for (ReverbBiquad& filter : engine->lowPass)
    filter.Design(ReverbBiquad::kLowPass, 0.0f, engine->filterFrequency,
                  static_cast<float>(engine->sampleRate), 1.0f, false);
}

// The angles of layout 2 are set before SetStereoLayout(2) selects that layout, so the update it
// triggers uses them. On a fresh unit, SetChannels(2) returns at once because the unit already has
// two channels.
void ConfigureUnit(ReverbUnit& unit, int sampleRate, float gainB) {
  unit.SetSampleRate(sampleRate);
  unit.SetChannels(2);
  unit.SetReverbType(1);
  unit.SetSpeakerAngle(2, 0, -90.0f);
  unit.SetSpeakerAngle(2, 1, 90.0f);
  unit.SetStereoLayout(2);
  unit.SetPreset(0);
  unit.SetGains(1.0f, gainB);
}

}  // namespace

// Linear search that returns the first match; an unknown id such as 0x1005 gives -1.
int ReverbSwitchIndex(int id) {
  for (int i = 0; i < ReverbEngine::kSwitches; ++i)
    if (kSwitchIds[i] == id) return i;
  return -1;
}

ReverbEngine* ReverbEngineCreate() {
  auto* engine = new (std::nothrow) ReverbEngine;
  if (engine == nullptr) return nullptr;
  // A queue may come back null. Reset and Destroy both accept a null queue.
  engine->queues[0] = ReverbSampleQueue::Create(2);
  engine->queues[1] = ReverbSampleQueue::Create(2);
  // Uses the defaults of 44100 Hz and 8000 Hz.
  DesignLowPass(engine);
  ConfigureUnit(engine->reverb1, engine->sampleRate, 0.3f);
  ConfigureUnit(engine->reverb2, engine->sampleRate, 1.0f);
  return engine;
}

int ReverbEngineSetSampleRate(int rate, ReverbEngine* engine) {
  // A null engine and a rate such as 16000 both return -1 with nothing changed.
  if (engine == nullptr || rate < 22050) return -1;
  // The same rate returns 0 without a reset.
  if (rate == engine->sampleRate) return 0;
  // The rate is stored first because DesignLowPass reads engine->sampleRate.
  engine->sampleRate = rate;
  DesignLowPass(engine);
  // BandStage resets itself only when the rate differs from its own.
  engine->bandA.SetSampleRate(rate);
  engine->bandB.SetSampleRate(rate);
  engine->reverb1.SetSampleRate(rate);
  engine->reverb2.SetSampleRate(rate);
  ReverbEngineReset(engine);
  return 0;
}

int ReverbEngineSetChannels(unsigned channels, ReverbEngine* engine) {
  return channels == 2 ? 0 : -1;
}

int ReverbEngineSetSwitch(int id, int flag, ReverbEngine* engine) {
  // A null engine returns 0 here, unlike the -1 from ReverbEngineSetSampleRate.
  if (engine == nullptr) return 0;
  const int index = ReverbSwitchIndex(id);
  // An unknown id stores nothing, but the engine is still reset.
  if (index >= 0) engine->switches[index] = flag != 0 ? 1 : 0;
  ReverbEngineReset(engine);
  return 0;
}

void ReverbEngineSetBandStage(float x, float y, float z, ReverbEngine* engine) {
  if (engine != nullptr) engine->bandA.Set(x, y, z);
}

void ReverbEngineSetStereoStage(float x, float y, ReverbEngine* engine) {
  if (engine == nullptr) return;
  engine->stereo.SetX(x);
  engine->stereo.SetY(y);
}

void ReverbEngineSetReverb1(int preset, float gainA, float gainB, ReverbEngine* engine) {
  if (engine == nullptr) return;
  // An out-of-range preset is ignored by the unit, but the gains are still stored.
  engine->reverb1.SetPreset(preset);
  engine->reverb1.SetGains(gainA, gainB);
}

void ReverbEngineSetFilterFrequency(int hertz, ReverbEngine* engine) {
  if (engine == nullptr) return;
  // Design clamps the frequency, so 30000 Hz at 44100 Hz becomes 0.499 x 44100, about 22006 Hz.
  engine->filterFrequency = static_cast<float>(hertz);
  DesignLowPass(engine);
}

void ReverbEngineSetHarmonics(const float* weights, ReverbEngine* engine) {
  if (engine == nullptr || weights == nullptr) return;
  // Configure reads kHarmonics (10) floats from weights for each shaper.
  for (HarmonicShaper& shaper : engine->shapers) shaper.Configure(weights);
}

void ReverbEngineSetBandStage2(float x, float y, float z, ReverbEngine* engine) {
  if (engine != nullptr) engine->bandB.Set(x, y, z);
}

void ReverbEngineSetReverb2(int preset, float gainA, float gainB, ReverbEngine* engine) {
  if (engine == nullptr) return;
  engine->reverb2.SetPreset(preset);
  engine->reverb2.SetGains(gainA, gainB);
}

int ReverbEngineReset(ReverbEngine* engine) {
  if (engine == nullptr) return 0;
  // A queue reset only sets its fill count to zero; the samples stay in memory.
  for (ReverbSampleQueue* queue : engine->queues)
    if (queue != nullptr) queue->Reset();
  DesignLowPass(engine);
  for (HarmonicShaper& shaper : engine->shapers) shaper.ClearState();
  engine->bandA.Reset();
  engine->bandB.Reset();
  // Update redoes the full network setup, not only the coefficients.
  engine->reverb1.Update();
  engine->reverb2.Update();
  for (ReverbHistory& history : engine->histories) history.Reset();
  return 0;
}

void ReverbEngineDestroy(ReverbEngine* engine) {
  if (engine == nullptr) return;
  // Each pointer is nulled after freeing.
  for (ReverbSampleQueue*& queue : engine->queues) {
    ReverbSampleQueue::Destroy(queue);
    queue = nullptr;
  }
  // Release nulls the state and the queues, so the units' destructors run during delete and free
  // nothing a second time.
  engine->reverb1.Release();
  engine->reverb2.Release();
  delete engine;
}
