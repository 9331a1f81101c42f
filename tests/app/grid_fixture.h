// The window with its point grid enabled, a mouse click on one of its cells,
// and a record with only its latitude and longitude set.
#pragma once

#include <QMouseEvent>
#include <QTableView>

#include <array>
#include <memory>

#include "app/control_state.h"
#include "app_fixture.h"

namespace kelvo::app::test {

// A record with only its latitude and longitude (1e-7 degree) set.
inline std::array<uint8_t, 32> PointAt(int32_t lat, int32_t lon) {
  std::array<uint8_t, 32> r{};
  for (int i = 0; i < 4; ++i) {
    r[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lat) >> (8 * i));
    r[16 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lon) >> (8 * i));
  }
  return r;
}

class GridTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = MakeWindow();
    window->show();
    window->session().connection.SetPagesEnabled(true);
    grid = window->ui().StringGrid1;
    SetEnabled(*grid, true);
  }
  void TearDown() override {
    window.reset();
    WindowTest::TearDown();
  }
  // A mouse click on a cell (row 1 is the first point), sent to the grid
  // itself: it lies beneath the firmware panel.
  void ClickCell(int row, int column) {
    const QPointF at = grid->visualRect(grid->model()->index(row - 1, column)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(grid->viewport(), &event);
    }
  }

  std::unique_ptr<TForm1> window;
  QTableView* grid = nullptr;
};

}  // namespace kelvo::app::test
