// The window over kelvo-sim's device on COM3 in this process, on the manual
// clock, connected or not, in either view; a firmware image to update with,
// and the status bar and the memo's last line as the window shows them.
#pragma once

#include <QAbstractButton>
#include <QStatusBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control_state.h"
#include "app_fixture.h"
#include "inproc_sim.h"
#include "sim_harness.h"

namespace kelvo::app::test {

class OutcomeLinesTest : public WindowTest {
 protected:
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  // The window over the device in this process, answering on COM3, on the
  // manual clock; in the service view when `service`, connected in Data
  // Link mode when `connect`.
  void Open(const std::vector<std::string>& simArgs, bool connect, bool service = false) {
    AddPort(3);
    device = std::make_unique<kelvo::test::InProcessSim>(simArgs, "COM3");
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
    ui().ComboBox_COM->setEditText(QStringLiteral("COM  3"));
    window->SetServiceView(service);
    if (!connect) return;
    Click(ui().BitBtn_connect);
    ASSERT_EQ(window->session().connection.connected, 1);
  }
  // A click, and the operation it started run to its end.
  void Click(QAbstractButton* button) { ClickAndWait(*window, button); }
  Ui::TForm1& ui() { return window->ui(); }
  // `action` at `ms` into the operation that runs next, on the device's clock.
  void After(int ms, std::function<void()> action) { AfterOnClock(*window, device->clock, ms, std::move(action)); }
  // A firmware image in the test's folder, named in the firmware field.
  void ChooseFirmware() {
    const std::string file = home->path() + "/fw.bin";
    kelvo::test::WriteFileBytes(file, kelvo::test::ImageBytes(3000, 1));
    ui().Edit_fw_file->setText(Q(file));
  }
  std::string Status() { return S(ui().StatusBar1->currentMessage()); }
  std::string LastMemoLine() {
    const std::vector<std::string> lines = MemoLines(*window, &Ui::TForm1::Memo_MP);
    return lines.empty() ? std::string() : lines.back();
  }

  std::unique_ptr<kelvo::test::InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

}  // namespace kelvo::app::test
