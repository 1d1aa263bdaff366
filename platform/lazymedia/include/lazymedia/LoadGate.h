#pragma once
// While a window's thread starts GTK it loads modules itself, and a worker loading libcurl or
// libcrypto at the same time holds the loader's lock for tens of milliseconds, which that
// thread then waits for. A holder asks the other threads to load the network's libraries only
// once it is done: a web request started meanwhile waits before its first call loads them.
// Nobody waits for a request, so holding it costs nothing the user sees.
namespace lazymedia {

// From now until ReleaseNetworkLoads, or at most `boundMs`, a first call into libcurl or
// libcrypto from another thread waits before loading its library. The calling thread itself
// loads at once, and a library already loaded is never waited for.
void HoldNetworkLoads(unsigned boundMs);
void ReleaseNetworkLoads();
// Threads waiting at the hold now.
int NetworkLoadsWaiting();

}  // namespace lazymedia
