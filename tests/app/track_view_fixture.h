// The service view with its Track view and statistics beside the grid, logs
// written and opened there, and records at a second of 2024-05-29 10:00 on a
// parallel at 45 N.
#pragma once

#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/track_view.h"
#include "app_fixture.h"
#include "inproc_sim.h"
#include "trackdata/sbp_record.h"

namespace kelvo::app::test {

// A record at 2024-05-29 10:00 + seconds, on a parallel at 45 N.
inline std::vector<uint8_t> Record(unsigned second, int32_t lon, uint8_t svids = 8) {
  std::vector<uint8_t> r(32, 0);
  auto put = [&r](size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) r[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  r[1] = svids;
  put(4, PackDateTime(24, 5, 29, 10, second / 60, second % 60), 4);
  put(12, 450000000, 4);
  put(16, static_cast<uint32_t>(lon), 4);
  put(20, 20000 + second * 10, 4);  // climbing 10 cm a second from 200 m
  put(24, 500, 2);
  r[31] = 120;
  return r;
}

class TrackViewTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
  }
  void TearDown() override {
    window.reset();
    device.reset();
    WindowTest::TearDown();
  }
  void Open(Clock* clock = nullptr, SerialBackend* serial = nullptr) {
    window = MakeWindow(clock, serial);
    window->show();
    window->SetServiceView(true);
    window->resize(1800, 950);
    window->ui().PageControl->setCurrentIndex(2);  // Browse
    Spin(50);
    view = window->findChild<TrackView*>();
    ASSERT_NE(view, nullptr);
    // "Open log..." under the view, the statistics beneath it.
    open = view->parentWidget()->findChild<QPushButton*>();
    ASSERT_NE(open, nullptr);
    stats = window->findChild<TrackStatsPanel*>();
    ASSERT_NE(stats, nullptr);
    grid = window->ui().StringGrid1;
  }
  std::string WriteLog(const std::string& name, const std::vector<std::vector<uint8_t>>& records) {
    const std::string path = home->path() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    for (const auto& r : records) out.write(reinterpret_cast<const char*>(r.data()), 32);
    return path;
  }
  void OpenLog(const std::string& path) {
    dialogs.files.push_back(QString::fromStdString(path));
    ClickAndWait(*window, open);
    view->repaint();
  }
  std::string StatsText() { return stats->text().toStdString(); }
  void ClickView(PixelPoint at) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(qRound(at.x), qRound(at.y)));
  }

  std::unique_ptr<kelvo::test::InProcessSim> device;
  std::unique_ptr<TForm1> window;
  TrackView* view = nullptr;
  QPushButton* open = nullptr;
  TrackStatsPanel* stats = nullptr;
  QTableView* grid = nullptr;
};

}  // namespace kelvo::app::test
