#pragma once
// The machine identifier the version request sends: a network adapter's MAC address as twelve
// uppercase hexadecimal digits, virtual-machine adapters passed over where a real one exists.
#include <string>

// Cached for the process after the first call.
std::wstring GetMachineId();
// The same without the cache: the adapters as they are now.
std::wstring ComputeMachineId();
