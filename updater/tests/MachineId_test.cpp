/*
 * Tests the machine identifier and the adapter list against a fake network-class tree that each
 * case builds in a temporary folder. SetNetClassRootForTest points both at that tree, and an empty
 * path puts the real one back.
 */
#include "MachineId.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/Sandbox.h"
#include "win32/IpHelper.h"

namespace {

// A real-looking adapter by default. An empty driver leaves out the device/driver link.
struct FakeAdapter {
  std::string name;
  std::string address;
  int index;
  std::string driver = "e1000e";
  std::string type = "1";
};

// Lays the adapters out as /sys/class/net does.
std::filesystem::path MakeNetClass(const std::vector<FakeAdapter>& adapters) {
  const auto root = testsupport::MakeTempDir("net");
  for (const auto& a : adapters) {
    const auto dir = root / a.name;
    testsupport::WriteFile(dir / "address", a.address + "\n");
    testsupport::WriteFile(dir / "ifindex", std::to_string(a.index) + "\n");
    testsupport::WriteFile(dir / "type", a.type + "\n");
    if (!a.driver.empty()) {
      std::filesystem::create_directories(dir / "device");
      // The link need not lead anywhere. Its last part names the driver.
      std::filesystem::create_symlink("../../../bus/pci/drivers/" + a.driver,
                                      dir / "device" / "driver");
    }
  }
  return root;
}

TEST(MachineId, ChoosesTheFirstRealAdapter) {
  // Loopback: type 772 and no driver.
  const FakeAdapter lo{"lo", "00:00:00:00:00:00", 1, "", "772"};
  const FakeAdapter zero{"dummy0", "00:00:00:00:00:00", 2, ""};
  const FakeAdapter eth{"eth0", "3c:97:0e:a1:b2:c3", 5};
  const FakeAdapter vmPrefix{"ens33", "00:0c:29:11:22:33", 3, "vmxnet3"};
  const FakeAdapter vmPrefix2{"ens34", "00:50:56:44:55:66", 4, "vmxnet3"};
  const FakeAdapter vmName{"vmware1", "52:54:00:12:34:56", 6, ""};
  const FakeAdapter wifi{"wlan0", "a4:5e:60:de:ad:01", 7, "iwlwifi"};
  struct Case {
    const char* what;
    std::vector<FakeAdapter> adapters;
    std::wstring id;
  } cases[] = {
      {"real after virtual ones", {lo, vmPrefix, vmPrefix2, eth, wifi}, L"3C970EA1B2C3"},
      {"all-zero adapter ignored", {zero, wifi}, L"A45E60DEAD01"},
      {"by description too", {vmName, wifi}, L"A45E60DEAD01"},
      {"only virtual: the last non-zero one", {zero, vmPrefix, vmName}, L"525400123456"},
      {"no adapter at all", {lo}, L""},
  };
  for (const Case& c : cases) {
    win32::SetNetClassRootForTest(MakeNetClass(c.adapters));
    EXPECT_EQ(ComputeMachineId(), c.id) << c.what;
  }
  // Restores the real tree for later tests.
  win32::SetNetClassRootForTest({});
}

TEST(MachineId, AdaptersReportNameDriverAndAddress) {
  win32::SetNetClassRootForTest(MakeNetClass({{"wlan0", "a4:5e:60:de:ad:01", 7, "iwlwifi"},
                                              {"eth0", "3c:97:0e:a1:b2:c3", 2, ""},
                                              {"tun0", "", 3, ""}}));
  ULONG size = 0;
  // The first call only reports the size needed. The second fills the list.
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO));
  ASSERT_EQ(GetAdaptersInfo(list.data(), &size), 0u);
  // tun0 has no address and is left out.
  ASSERT_EQ(list.size(), 2u);  // no address, no adapter
  // Ordered by interface index: eth0 (2) before wlan0 (7). The description is the name, plus the
  // driver in parentheses when the driver link exists.
  EXPECT_STREQ(list[0].Description, "eth0");
  EXPECT_EQ(list[0].Next, &list[1]);
  EXPECT_STREQ(list[1].Description, "wlan0 (iwlwifi)");
  EXPECT_EQ(list[1].AddressLength, 6u);
  EXPECT_EQ(list[1].Address[5], 0x01);
  EXPECT_EQ(list[1].Next, nullptr);
  win32::SetNetClassRootForTest({});
}

}  // namespace
