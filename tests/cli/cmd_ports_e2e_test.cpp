// `kelvo ports --json` run as a program: the COM map's devices by name.
#include <gtest/gtest.h>

#include "cli_e2e_fixture.h"
#include "json_reader.h"

namespace kelvo::test {
namespace {

// --json ports: the map's links with the device behind each; a pty has no
// USB identity.
TEST_F(CliE2E, JsonPortsNamesTheMapsDevices) {
  using cli::test::JsonValue;
  LaunchSim({"--com", "6"});
  const RunResult ports = RunKelvo({"--json", "ports"}, dir);
  ASSERT_EQ(ports.exitCode, 0) << ports.err;
  const auto p = cli::test::ParseJson(ports.out);
  ASSERT_TRUE(p && p->type == JsonValue::Type::Array) << ports.out;
  const JsonValue* six = nullptr;
  for (const JsonValue& port : p->items)
    if (port["com"].number == 6) six = &port;
  ASSERT_NE(six, nullptr) << ports.out;
  EXPECT_EQ((*six)["path"].text, home.MapFolder() + "/COM6");
  EXPECT_EQ((*six)["device"].text, Canonical(sim->device()));
  EXPECT_FALSE(six->Has("vendorId"));  // a pty has no USB identity: left out
}

}  // namespace
}  // namespace kelvo::test
