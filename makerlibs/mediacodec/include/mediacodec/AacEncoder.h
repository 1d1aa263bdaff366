#pragma once
// The AAC encoder calls the recorder uses, over libavcodec's AAC-LC encoder. Each call encodes
// exactly one block of interleaved 16-bit samples (inputSamples over all channels) and gives
// back the raw frame the encoder has ready, which may be none while it fills its delay.
#include <cstdint>

using aacplusEncHandle = void*;

enum { AACPLUS_INPUT_16BIT = 1, AACPLUS_INPUT_FLOAT = 2 };

struct aacplusEncConfiguration {
  int sampleRate = 0;
  int bitRate = 0;
  int nChannelsIn = 0;
  int nChannelsOut = 0;
  int bandWidth = 0;
  int inputFormat = AACPLUS_INPUT_16BIT;
  int outputFormat = 0;  // 0 raw frames, 1 with ADTS headers
  int inputSamples = 0;
};

aacplusEncHandle aacplusEncOpen(unsigned long sampleRate, unsigned int channels,
                                unsigned long* inputSamples, unsigned long* maxOutputBytes);
aacplusEncConfiguration* aacplusEncGetCurrentConfiguration(aacplusEncHandle handle);
// 1 when the encoder opened with the configuration, else 0.
int aacplusEncSetConfiguration(aacplusEncHandle handle, aacplusEncConfiguration* config);
// 1 with a malloc'ed AudioSpecificConfig the caller frees, else 0.
int aacplusEncGetDecoderSpecificInfo(aacplusEncHandle handle, unsigned char** info,
                                     unsigned long* length);
// The bytes written to `output` (0 while the encoder holds the block back), or -1.
int aacplusEncEncode(aacplusEncHandle handle, const int16_t* input, unsigned int samples,
                     unsigned char* output, unsigned int outputSize);
void aacplusEncClose(aacplusEncHandle handle);
