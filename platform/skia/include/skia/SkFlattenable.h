#pragma once
// Objects that can be written to bytes and rebuilt from them by a factory registered by name.
#include <string>
#include <vector>

#include "skia/SkTypes.h"

class SK_API SkWriteBuffer {
 public:
  void writeUInt(uint32_t value);
  void writeInt(int32_t value) { writeUInt(static_cast<uint32_t>(value)); }
  void writeString(const std::string& text);
  const std::vector<uint8_t>& data() const { return fData; }

 private:
  std::vector<uint8_t> fData;
};

// Reads what an SkWriteBuffer wrote; reading past the end gives zeros and marks it invalid.
class SK_API SkReadBuffer {
 public:
  SkReadBuffer(const void* data, size_t size);
  uint32_t readUInt();
  int32_t readInt() { return static_cast<int32_t>(readUInt()); }
  std::string readString();
  bool isValid() const { return fValid; }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  bool fValid = true;
};

class SK_API SkFlattenable : public SkRefCnt {
 public:
  typedef SkFlattenable* (*Factory)(SkReadBuffer& buffer);

  virtual Factory getFactory() const = 0;
  virtual const char* getTypeName() const = 0;
  virtual void flatten(SkWriteBuffer& buffer) const;

  static void Register(const char name[], Factory factory);
  static Factory NameToFactory(const char name[]);

  // The type name followed by the object's own fields.
  static std::vector<uint8_t> Serialize(const SkFlattenable& obj);
  // A new object (one reference, the caller's), or null for unknown or truncated bytes.
  static SkFlattenable* Deserialize(const void* data, size_t size);
};
