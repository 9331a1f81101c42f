// The window over kelvo-sim's device in this process on the manual clock,
// its port listed in the COM map: clicks that run their operation to its end,
// and actions timed on the device's clock or on what the window shows.
#pragma once

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control_state.h"
#include "app/port_list.h"
#include "app_fixture.h"
#include "inproc_sim.h"

namespace kelvo::app::test {

using kelvo::test::InProcessSim;

class SessionTest : public WindowTest {
 protected:
  // The device in this process, answering on COM<com> (listed in the COM
  // map folder so that the window offers it).
  void StartInProcess(const std::vector<std::string>& simArgs, int com) {
    AddPort(com);
    device = std::make_unique<InProcessSim>(simArgs, "COM" + std::to_string(com));
    ASSERT_TRUE(device->ok()) << device->error();
    window = MakeWindow(&device->clock, &device->serial);
    window->show();
  }
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  // A click, and the operation it started run to its end.
  void Click(QAbstractButton* button) { ClickAndWait(*window, button); }
  Ui::TForm1& ui() { return window->ui(); }
  void SelectPort(int com) { ui().ComboBox_COM->setEditText(PortEntryText(com)); }
  std::string Status() { return S(ui().StatusBar1->currentMessage()); }
  // Connected in Data Link mode at 230400 bps, for a paced download of some
  // 9 s on the device's clock.
  void ConnectForPacedDownload(int com) {
    SelectPort(com);
    ui().ComboBox_COM_Baud->setCurrentIndex(6);
    Click(ui().BitBtn_connect);
    ASSERT_EQ(window->session().connection.connected, 1);
  }

  // The in-process device's clock, in ms.
  int64_t NowMs() const { return device->clock.now / 1000; }
  // `action` at `ms` into the operation that runs next (AfterOnClock).
  void After(int ms, std::function<void()> action) { AfterOnClock(*window, device->clock, ms, std::move(action)); }
  // `action` once on the window's thread, as the window shows `event` (a
  // line as its recorder hears it); the operation that told it has not
  // ended before the window has shown all it told.
  void OnShown(const std::string& event, std::function<void()> action) {
    window->feedback().recorder = [event, action, fired = false](const std::string& shown) mutable {
      if (fired || shown != event) return;
      fired = true;
      action();
    };
  }

  std::unique_ptr<InProcessSim> device;
  std::unique_ptr<TForm1> window;
};

}  // namespace kelvo::app::test
