#include "VelnorUnknown.h"

#include <gtest/gtest.h>

#include "vlplayer/VLPlayer.h"

namespace {

class Probe final : public velnor::UnknownWith<IPassDevices> {
 public:
  Probe(IUnknown* outer, int* deaths) : UnknownWith(outer), deaths_(deaths) {}
  ~Probe() override { ++*deaths_; }
  void AddDevice(const wchar_t*) override {}

 private:
  int* deaths_;
};

// An outer object that counts what the inner one forwards to it.
struct Outer final : IUnknown {
  HRESULT QueryInterface(REFIID, void** object) override {
    ++queries;
    *object = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  int queries = 0;
  ULONG refs = 5;
};

TEST(VelnorUnknownTest, TheFirstReferenceOwnsTheObjectAndTheLastDeletesIt) {
  int deaths = 0;
  auto* probe = new Probe(nullptr, &deaths);
  IPassDevices* devices = probe;
  EXPECT_EQ(1u, devices->AddRef());
  EXPECT_EQ(2u, devices->AddRef());
  EXPECT_EQ(1u, devices->Release());
  EXPECT_EQ(0, deaths);
  EXPECT_EQ(0u, devices->Release());
  EXPECT_EQ(1, deaths);
}

TEST(VelnorUnknownTest, QueriesAnswerTheUnknownOnly) {
  int deaths = 0;
  auto* probe = new Probe(nullptr, &deaths);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_POINTER, probe->NonDelegatingQueryInterface(IID_IUnknown, nullptr));
  EXPECT_EQ(E_NOINTERFACE, probe->QueryInterface(IID_ISourceStream, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(S_OK, probe->QueryInterface(IID_IUnknown, &object));
  EXPECT_EQ(static_cast<velnor::NonDelegatingUnknown*>(probe), object);
  EXPECT_EQ(0u, probe->Release());  // the query's reference was the only one
  EXPECT_EQ(1, deaths);
}

TEST(VelnorUnknownTest, AnAggregatedObjectForwardsToItsOuterUnknown) {
  int deaths = 0;
  Outer outer;
  auto* probe = new Probe(&outer, &deaths);
  IPassDevices* devices = probe;
  EXPECT_EQ(6u, devices->AddRef());
  void* object = nullptr;
  EXPECT_EQ(S_OK, devices->QueryInterface(IID_ISourceStream, &object));
  EXPECT_EQ(&outer, object);
  EXPECT_EQ(1, outer.queries);
  EXPECT_EQ(5u, devices->Release());
  EXPECT_EQ(0, deaths);
  EXPECT_EQ(1u, probe->NonDelegatingAddRef());  // its own count never moved
  EXPECT_EQ(0u, probe->NonDelegatingRelease());
  EXPECT_EQ(1, deaths);
}

}  // namespace
