// What the window says an operation did: its last line in the message memo
// and the status bar tell how it ended as it ended, and the status bar and
// the caption say what is true now.
#include <QAbstractButton>
#include <QTest>

#include <algorithm>

#include "app_fixture.h"
#include "inproc_sim.h"

namespace kelvo::app::test {
namespace {

class OutcomeLinesTest : public WindowTest {
 protected:
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  // The window over the device in this process, answering on COM3, on the
  // manual clock; connected in Data Link mode when `connect`.
  void Open(const std::vector<std::string>& simArgs, bool connect) {
    AddPort(3);
    device = std::make_unique<kelvo::test::InProcessSim>(simArgs, "COM3");
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
    form().SetText("ComboBox_COM", "COM  3");
    if (!connect) return;
    Click("BitBtn_connect");
    ASSERT_EQ(window->session().connection.connected, 1);
  }
  void Click(const char* button) { form().As<QAbstractButton>(button)->click(); }
  QtForm& form() { return window->form(); }
  std::string LastMemoLine() {
    const std::vector<std::string> lines = MemoLines(*window, "Memo_MP");
    return lines.empty() ? std::string() : lines.back();
  }

  std::unique_ptr<kelvo::test::InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

// TRK_Erase answered Yes, No, No, Yes erases quarters 0 and 3 only; the memo
// and the status bar say so, and the device's memory agrees.
TEST_F(OutcomeLinesTest, TrackEraseTellsWhichQuartersWereErased) {
  Open({"--trk-random", "3"}, true);
  window->SetServiceView(true);
  const std::vector<uint8_t> before = device->device().state.trackMemory;
  dialogs.answers = {true, false, false, true};
  Click("TRK_Erase");
  ASSERT_EQ(dialogs.questions.size(), 4u);
  const std::string line = "TRK_Erase: quarters 0 and 3 erased; quarters 1 and 2 left as they were (not confirmed)";
  EXPECT_EQ(LastMemoLine(), line);
  EXPECT_EQ(form().Text("StatusBar1"), line);
  const std::vector<uint8_t>& after = device->device().state.trackMemory;
  for (size_t q = 0; q < 4; ++q) {
    const auto from = static_cast<long>(q * 16384), to = from + 16384;
    const bool erased = std::all_of(after.begin() + from, after.begin() + to, [](uint8_t b) { return b == 0xFF; });
    const bool kept = std::equal(after.begin() + from, after.begin() + to, before.begin() + from);
    EXPECT_TRUE(q == 0 || q == 3 ? erased : kept) << q;
  }
}

}  // namespace
}  // namespace kelvo::app::test
