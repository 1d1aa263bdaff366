// Pictures and layouts found in the resource archive by name, whether the archive is kept open
// (and its names read once) or opened for every look-up.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "duilib/UIManager.h"
#include "duilib/UIZipEntry.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using namespace DuiLib;

namespace {

class ResourceArchiveTest : public duitest::HeadlessTest {
 protected:
  void TearDown() override {
    CPaintManagerUI::SetResourceZip(L"", false);
    CPaintManagerUI::SetResourcePath(L"");
    HeadlessTest::TearDown();
  }
  // The bytes found for a name; "-" for none.
  static std::string Found(const std::wstring& name) {
    std::string bytes;
    return CPaintManagerUI::LoadResource(name.c_str(), bytes) ? bytes : "-";
  }
};

TEST_F(ResourceArchiveTest, AKeptArchiveFindsWhatASearchOfTheArchiveFinds) {
  const std::string longName = "images/" + std::string(240, 'a') + ".png";  // 251 bytes
  const std::string tooLong = "images/" + std::string(250, 'b') + ".png";   // 261 bytes
  const auto dir = testsupport::MakeTempDir();
  const auto zip = dir / "skin.zip";
  // Entries come out in byte order: "Images/Dup.png" is before "images/DUP.png".
  ASSERT_TRUE(duitest::MakeZip(zip, {{"layouts/主窗口.xml", "layout"},
                                     {"images/播放 按钮.png", "play"},
                                     {"Images/Dup.png", "first"},
                                     {"images/DUP.png", "second"},
                                     {longName, "long"},
                                     {tooLong, "too long"},
                                     {"images/empty.png", ""}}));
  // A file beside the archive is found when the archive has no such entry.
  testsupport::WriteFile(dir / "res" / "images" / "only here.png", "folder");
  const std::vector<std::wstring> names = {
      L"layouts/主窗口.xml",
      L"LAYOUTS\\主窗口.XML",
      L"images/播放 按钮.png",
      L"IMAGES/播放 按钮.PNG",
      L"images/播放按钮.png",
      L"images/dup.png",
      L"IMAGES/DUP.PNG",
      win32::FromUtf8(longName),
      win32::FromUtf8("IMAGES/" + std::string(240, 'A') + ".PNG"),
      win32::FromUtf8(tooLong),
      L"images/empty.png",
      L"images/only here.png",
      L"images/missing.png",
      L"",
  };
  CPaintManagerUI::SetResourcePath(win32::FromPath(dir / "res").c_str());
  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), false);
  std::vector<std::string> searched;
  for (const auto& name : names) searched.push_back(Found(name));
  // The search the archive library does itself: spot checks of what every form must agree on.
  EXPECT_EQ(searched[1], "layout");
  EXPECT_EQ(searched[3], "play");
  EXPECT_EQ(searched[4], "-");
  EXPECT_EQ(searched[6], "first");
  EXPECT_EQ(searched[8], "long");
  EXPECT_EQ(searched[9], "-");
  EXPECT_EQ(searched[10], "");
  EXPECT_EQ(searched[11], "folder");
  EXPECT_EQ(searched[12], "-");

  CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(Found(names[i]), searched[i]) << win32::ToUtf8(names[i]);

  // An archive handed over in memory is kept open the same way.
  const std::string bytes = testsupport::ReadFile(zip);
  CPaintManagerUI::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()));
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(Found(names[i]), searched[i]) << win32::ToUtf8(names[i]);
}

// Makes every header of the named entry declare another uncompressed size.
void DeclareSize(std::string& archive, const std::string& name, uint32_t size) {
  const std::string declared(reinterpret_cast<const char*>(&size), 4);  // little-endian
  // Local headers keep the name 30 bytes in and the size at 22; central ones at 46 and 24.
  for (const auto& [signature, nameAt, sizeAt] :
       {std::tuple{std::string("PK\x03\x04", 4), 30u, 22u},
        std::tuple{std::string("PK\x01\x02", 4), 46u, 24u}}) {
    for (size_t at = archive.find(signature); at != std::string::npos;
         at = archive.find(signature, at + 4)) {
      if (archive.compare(at + nameAt, name.size(), name) == 0)
        archive.replace(at + sizeAt, 4, declared);
    }
  }
}

// The size an entry's header declares is only believed up to the cap, and only when the bytes
// bear it out.
TEST_F(ResourceArchiveTest, EntriesAreReadWholeUpToTheCapWhateverTheirHeadersClaim) {
  const auto zip = testsupport::MakeTempDir() / "skin.zip";
  ASSERT_TRUE(duitest::MakeZip(zip, {{"images/edge.png", std::string(kMaxSkinEntryBytes, 'e')},
                                     {"images/big.png", std::string(kMaxSkinEntryBytes + 1, 'b')},
                                     {"images/claims 4 GiB.png", "tiny"},
                                     {"images/claims less.png", "picture"},
                                     {"images/plain.png", "plain"}}));
  std::string archive = testsupport::ReadFile(zip);
  DeclareSize(archive, "images/claims 4 GiB.png", 0xFFFFFFFFu);
  DeclareSize(archive, "images/claims less.png", 3);
  testsupport::WriteFile(zip, archive);
  for (bool kept : {false, true}) {
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), kept);
    EXPECT_EQ(Found(L"images/edge.png").size(), kMaxSkinEntryBytes) << kept;
    EXPECT_TRUE(Found(L"images/big.png") == "-") << kept;  // not shown: 32 MiB
    EXPECT_EQ(Found(L"images/claims 4 GiB.png"), "-") << kept;
    EXPECT_EQ(Found(L"images/claims less.png"), "-") << kept;
    EXPECT_EQ(Found(L"images/plain.png"), "plain") << kept;
  }
}

}  // namespace
