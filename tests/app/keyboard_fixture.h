// The window shown and active for the keyboard, and whether a connect ran.
#pragma once

#include <QApplication>
#include <QTest>

#include <memory>

#include "app_fixture.h"

namespace kelvo::app::test {

class KeyboardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = MakeWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void TearDown() override {
    window.reset();
    WindowTest::TearDown();
  }
  // A connect click against no device leaves these lines.
  bool ConnectRan() { return Contains(MemoLines(*window, &Ui::TForm1::Memo_MP), "Open COM port error!"); }
  std::unique_ptr<TForm1> window;
};

}  // namespace kelvo::app::test
