// A build that names no maker key, as this test program's copy of the checks is compiled: a
// codec package and a setup that the tests' maker signed are both refused, and each log says
// why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CodecSignature.h"
#include "FileSignature.h"
#include "UpdateLog.h"
#include "peers/MakerSignature.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Path.h"

namespace fs = std::filesystem;

namespace {

std::wstring SignedFile(const fs::path& dir, const std::string& name) {
  const std::string bytes = "PK " + name + " 解码器";
  testsupport::WriteFile(dir / name, bytes);
  testsupport::WriteFile(dir / (name + ".sig"), peers::SignAsMaker(bytes));
  return win32::FromPath(dir / name);
}

TEST(UnkeyedBuild, RefusesEveryPackageAndSetupAndLogsWhy) {
  const fs::path dir = testsupport::MakeTempDir("unkeyed");
  const std::wstring package = SignedFile(dir, "CvtbVideoCodec1.0.0.0.cvz");
  const std::wstring setup = SignedFile(dir, "CvTembraAutoSetup.exe");
  // Both are well signed: only the missing key refuses them.
  ASSERT_TRUE(VerifyCodecPackage(package, peers::MakerPublicKey()));
  ASSERT_TRUE(VerifyFileSignature(setup, peers::MakerPublicKey()));

  ASSERT_TRUE(OpenLog(win32::FromPath(dir / "log.txt").c_str(), "cvtb", false));
  EXPECT_FALSE(VerifyCodecPackage(package));
  CloseLog();
  ASSERT_TRUE(UpdateLogOpen(win32::FromPath(dir / "update.log.txt"), false));
  EXPECT_FALSE(VerifySetupSignature(setup));
  UpdateLogClose();

  EXPECT_NE(testsupport::ReadFile(dir / "log.txt")
                .find("CvtbVideoCodec1.0.0.0.cvz refused: this build names no maker key "
                      "(CVTB_CODEC_SIGNING_KEY)"),
            std::string::npos);
  EXPECT_NE(testsupport::ReadFile(dir / "update.log.txt")
                .find("CvTembraAutoSetup.exe refused: this build names no maker key "
                      "(CVTB_SETUP_SIGNING_KEY)"),
            std::string::npos);
}

}  // namespace
