// The window, shown and active, on the system's clock and port or over
// kelvo-sim's device in this process on the manual clock: clicks that run
// their operation to its end, a connect, and Alt+C.
#pragma once

#include <QAbstractButton>
#include <QStatusBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control_state.h"
#include "app/port_list.h"
#include "app_fixture.h"
#include "inproc_sim.h"

namespace kelvo::app::test {

class WindowViewsTest : public WindowTest {
 protected:
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  void Open(Clock* clock = nullptr, SerialBackend* serial = nullptr) {
    window = MakeWindow(clock, serial);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // The window over kelvo-sim's device in this process, answering on
  // COM<com> (listed in the COM map folder), on the manual clock.
  void OpenWithDevice(int com, const std::vector<std::string>& simArgs = {}) {
    AddPort(com);
    device = std::make_unique<kelvo::test::InProcessSim>(simArgs, "COM" + std::to_string(com));
    ASSERT_TRUE(device->ok()) << device->error();
    Open(&device->clock, &device->serial);
  }
  Ui::TForm1& ui() { return window->ui(); }
  // A click, and the operation it started run to its end.
  void Click(QAbstractButton* button) { ClickAndWait(*window, button); }
  // COM<com> chosen and connected (in the mode chosen).
  void Connect(int com) {
    ui().ComboBox_COM->setEditText(PortEntryText(com));
    Click(ui().BitBtn_connect);
  }
  std::string Status() { return S(ui().StatusBar1->currentMessage()); }
  // Alt+C: the mnemonic presses the button visibly, then the click runs.
  void AltC(const std::function<bool()>& done) {
    QTest::keyClick(window.get(), Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor(done, 5000));
    window->WaitForIdle();
  }

  std::unique_ptr<kelvo::test::InProcessSim> device;  // kelvo-sim's device in this process
  std::unique_ptr<TForm1> window;
};

}  // namespace kelvo::app::test
