/*
 * Tests the reference counting and queries of velnor::UnknownWith through Probe, which counts its
 * own deletions, and Outer, which counts the queries forwarded to it. An unaggregated object
 * starts with no references, so the first AddRef answers 1 and the Release that reaches 0 deletes
 * it. An aggregated object sends its interface calls to the outer unknown, while its
 * non-delegating count moves on its own and decides its deletion. The IUnknown that
 * NonDelegatingQueryInterface answers uses that own count and query in both cases, and never the
 * outer object's.
 */
#include "VelnorUnknown.h"

#include <gtest/gtest.h>

#include "vlplayer/VLPlayer.h"

namespace {

// AddDevice does nothing; the tests only watch the counts and the deletion that UnknownWith
// brings.
class Probe final : public velnor::UnknownWith<IPassDevices> {
 public:
  Probe(IUnknown* outer, int* deaths) : UnknownWith(outer), deaths_(deaths) {}
  // Raises the caller's counter, so a test sees whether a given Release was the one that deleted.
  ~Probe() override { ++*deaths_; }
  void AddDevice(const wchar_t*) override {}

 private:
  int* deaths_;
};

// An outer object that counts what the inner one forwards to it.
struct Outer final : IUnknown {
  // Answers itself for any interface id. This is why a query forwarded for IID_ISourceStream comes
  // back as &outer.
  HRESULT QueryInterface(REFIID, void** object) override {
    ++queries;
    *object = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Never deletes, because the Outer lives on the test's stack.
  ULONG Release() override { return --refs; }
  int queries = 0;
  // Starts at 5, so a forwarded AddRef answers 6 and cannot be mixed up with the inner count,
  // which starts at 0.
  ULONG refs = 5;
};

TEST(VelnorUnknownTest, TheFirstReferenceOwnsTheObjectAndTheLastDeletesIt) {
  int deaths = 0;
  auto* probe = new Probe(nullptr, &deaths);
  IPassDevices* devices = probe;
  // The object holds no reference after construction, so 1 here is the caller's first reference.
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
  // Set to a non-null value first, so the test can see a failing query clear it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_POINTER, probe->NonDelegatingQueryInterface(IID_IUnknown, nullptr));
  EXPECT_EQ(E_NOINTERFACE, probe->QueryInterface(IID_ISourceStream, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(S_OK, probe->QueryInterface(IID_IUnknown, &object));
  EXPECT_EQ(0u, probe->Release());  // the query's reference was the only one
  EXPECT_EQ(1, deaths);
}

// The unknown answered is a real IUnknown: called as one, it is the object's own count and
// query, also when the object is aggregated (the outer object holds exactly this pointer).
TEST(VelnorUnknownTest, TheAnsweredUnknownIsAnIUnknownOfTheObjectItself) {
  for (const bool aggregated : {false, true}) {
    int deaths = 0;
    Outer outer;
    auto* probe = new Probe(aggregated ? &outer : nullptr, &deaths);
    void* object = nullptr;
    ASSERT_EQ(S_OK, probe->NonDelegatingQueryInterface(IID_IUnknown, &object));
    auto* unknown = static_cast<IUnknown*>(object);
    // The answered pointer must not be the NonDelegatingUnknown base itself, since that type is
    // not an IUnknown.
    EXPECT_NE(static_cast<void*>(static_cast<velnor::NonDelegatingUnknown*>(probe)), object)
        << "a pointer to a type that is no IUnknown";
    // The query already took one reference, so this AddRef makes 2.
    EXPECT_EQ(2u, unknown->AddRef());
    void* again = nullptr;
    EXPECT_EQ(S_OK, unknown->QueryInterface(IID_IUnknown, &again));
    EXPECT_EQ(object, again);  // one identity
    // A failed query adds no reference, so the three Releases below end at 0: the first query, the
    // AddRef and the second query.
    EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(IID_ISourceStream, &again));
    // Checked in the aggregated pass as well: the answered unknown queries its own object, not the
    // outer one.
    EXPECT_EQ(0, outer.queries);
    EXPECT_EQ(2u, unknown->Release());
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_EQ(0u, unknown->Release());
    EXPECT_EQ(1, deaths) << aggregated;
  }
}

TEST(VelnorUnknownTest, AnAggregatedObjectForwardsToItsOuterUnknown) {
  int deaths = 0;
  Outer outer;
  auto* probe = new Probe(&outer, &deaths);
  IPassDevices* devices = probe;
  // 6 is the outer object's 5 plus this forwarded AddRef.
  EXPECT_EQ(6u, devices->AddRef());
  void* object = nullptr;
  EXPECT_EQ(S_OK, devices->QueryInterface(IID_ISourceStream, &object));
  EXPECT_EQ(&outer, object);
  EXPECT_EQ(1, outer.queries);
  // Forwarded Releases only move the outer object's count, so the probe still lives.
  EXPECT_EQ(5u, devices->Release());
  EXPECT_EQ(0, deaths);
  // The probe's own count is still 0 here, so this AddRef makes 1 and the Release after it deletes
  // the probe.
  EXPECT_EQ(1u, probe->NonDelegatingAddRef());  // its own count never moved
  EXPECT_EQ(0u, probe->NonDelegatingRelease());
  EXPECT_EQ(1, deaths);
}

}  // namespace
