// Makes a stand-in desktop player for trying the song-list import by hand:
//   cvtb_fixture_player <folder> [major.minor.build]   (default 7.6.80)
#include <cstdio>
#include <exception>

#include "peers/FixturePlayer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [major.minor.build]\n", argv[0]);
    return 2;
  }
  unsigned major = 7, minor = 6, build = 80;
  if (argc > 2 && std::sscanf(argv[2], "%u.%u.%u", &major, &minor, &build) != 3) {
    std::fprintf(stderr, "the version is major.minor.build\n");
    return 2;
  }
  try {
    const auto db = fixture::MakeFixturePlayer(argv[1], major, minor, build);
    std::printf("player %u.%u.%u in %s, lists in %s\n", major, minor, build, argv[1],
                db.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
