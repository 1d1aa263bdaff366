#pragma once
// Reads a picture's pixel size from its header without decoding it, so a list of pictures can
// refuse huge ones cheaply. Every read is bounded by the data: a crafted file can only fail.
#include <cstdint>
#include <string>
#include <vector>

// kind: the file's extension in capitals ("BMP", "GIF", "PNG", "JPG"). The extension picks
// how much is read; the content decides which parser measures it.
bool ProbePictureSize(const std::wstring& kind, const std::vector<uint8_t>& data, int& width,
                      int& height);
// Opens the file (a level-3 line when it cannot) and probes it.
bool GetPictureFileSize(const std::wstring& path, int& width, int& height);
