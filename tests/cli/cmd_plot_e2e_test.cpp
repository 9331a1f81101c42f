// `kelvo plot` run as a program: the PNG of a normal run, and nothing said but
// its line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sim_harness.h"
#include "track_fixtures.h"

namespace kelvo {
namespace {

const std::string kData = KELVO_TEST_DATA;

// A PNG of a normal run, without XDG_RUNTIME_DIR as in a service: no warning.
TEST(KelvoPlot, PngOfANormalRunPrintsNothingButItsLine) {
  test::ScratchDir dir("kelvo-e2e-plot");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtime ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  const test::RunResult r = test::RunKelvo({"plot", kData + "/fixture.sbp", "-o", "x.png"}, dir.path());
  if (runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("x.png: 1000x800, ", 0), 0u) << r.out;
  EXPECT_TRUE(test::Exists(dir / "x.png"));
}

}  // namespace
}  // namespace kelvo
