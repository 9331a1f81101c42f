// A device that vanishes while `kelvo` waits for it: the wait ends at once
// with the port lost, instead of running out its budget at full processor
// load.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "sim_harness.h"
#include "sim_test.h"

namespace kelvo::test {
namespace {

using SteadyTime = std::chrono::steady_clock;

double ChildCpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct PortLostRun : SimTest {
  PortLostRun() : SimTest("kelvo-port-lost-e2e") {}
};

// The clear waits up to about 100 s for the erase to finish; the device is
// killed two seconds into that wait. The self-test waits 65 s for its result;
// the device hangs up instead of sending it.
TEST_F(PortLostRun, ClearAndSelfTestEndWhenTheDeviceVanishes) {
  SimProcess clearing({"--com", "190", "--erase-ms", "60000"});
  SimProcess testing({"--com", "191", "--fault", "hangup@13:2", "--bit-delay-ms", "300"});
  ASSERT_TRUE(clearing.ready() && testing.ready());
  const int clearPid = clearing.pid();
  std::thread killer([clearPid] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(clearPid, SIGKILL);
  });
  const double cpu0 = ChildCpuSeconds();
  const auto t0 = SteadyTime::now();
  const RunResult clear = RunKelvo({"--port", "COM190", "clear", "--yes"}, dir);
  const double clearSecs = std::chrono::duration<double>(SteadyTime::now() - t0).count();
  killer.join();
  clearing.Wait(3000);
  EXPECT_EQ(clear.exitCode, 1) << clear.out << clear.err;
  EXPECT_LT(clearSecs, 8.0);
  EXPECT_TRUE(Contains(clear.out + clear.err,
                       "Port lost while clearing: the device's log may or may not be erased"))
      << clear.out << clear.err;
  EXPECT_FALSE(Contains(clear.out + clear.err, "Time out, Failed to clear data"));

  const auto t1 = SteadyTime::now();
  const RunResult selftest = RunKelvo({"--port", "COM191", "--json", "selftest"}, dir);
  const double testSecs = std::chrono::duration<double>(SteadyTime::now() - t1).count();
  EXPECT_EQ(selftest.exitCode, 1) << selftest.out << selftest.err;
  EXPECT_LT(testSecs, 8.0);
  EXPECT_TRUE(Contains(selftest.out, "\"answered\":false")) << selftest.out;
  // Neither run spun while it waited.
  EXPECT_LT(ChildCpuSeconds() - cpu0, 2.0);
}

}  // namespace
}  // namespace kelvo::test
