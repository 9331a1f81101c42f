// The window: start-up to the window shown, and filling StringGrid1 with a
// full log of 262,144 points through the window's grid view.
//
//   bench_app_window            (runs on the offscreen platform unless
//                                QT_QPA_PLATFORM says otherwise)
//
// Prints each time against its goal as a ratio (below 1.0 meets it), and
// the memory the grid fill added (resident set, against 60 MB). Last, the
// window's event latency while it downloads a 2 MB log from kelvo-sim at the
// line rate (--pace): events posted from another thread to the window every
// 10 ms, the worst and the 99th-percentile wait until the window took them,
// against 50 ms.
//
// The Track view beside the grid, on a ride of 262,144 fixes in the service
// view: the statistics (against 100 ms), a redraw of the track and its
// profiles at the window's size and at other sizes (against 50 ms), and the
// memory the view adds above the grid's own (against 30 MB).
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QSettings>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "ui_main_window.h"
#include "app/track_view.h"
#include "app/qt/track_painter.h"
#include "sim_harness.h"
#include "trackdata/point_grid.h"
#include "trackdata/track_stats.h"

namespace {

constexpr uint32_t kPoints = 262144;
constexpr uint32_t kBlockRecords = 8192 / 32;  // one download block
constexpr double kStartGoalMs = 300;
constexpr double kFillGoalMs = 300;
constexpr double kFillGoalMb = 60;
constexpr double kLatencyGoalMs = 50;
constexpr uint32_t kLatencyPoints = 65536;  // 2 MB: 256 blocks of 8 KB, about 178 ms each
constexpr double kStatsGoalMs = 100;
constexpr double kRedrawGoalMs = 50;
constexpr double kTrackGoalMb = 30;

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 32-byte records with plausible fields: time, position, speed.
std::vector<uint8_t> MakeRecords(uint32_t n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * 32);
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* r = &bytes[static_cast<size_t>(i) * 32];
    for (int k = 0; k < 32; ++k) {
      seed = seed * 1103515245u + 12345u;
      r[k] = static_cast<uint8_t>(seed >> 16);
    }
    const int32_t lat = 473779738 + static_cast<int32_t>(i);
    const int32_t lon = 85418141 - static_cast<int32_t>(i);
    std::memcpy(r + 12, &lat, 4);
    std::memcpy(r + 16, &lon, 4);
  }
  return bytes;
}

// A ride of n fixes a second apart: a wandering path at changing speed,
// altitude and heart rate, as a logger writes it.
std::vector<uint8_t> MakeRide(uint32_t n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n) * 32, 0);
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  double lat = 47.3769, lon = 8.5417, alt = 408, heading = 45, speed = 4;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* r = &bytes[static_cast<size_t>(i) * 32];
    heading += (static_cast<int>(next() % 21) - 10) * 0.5;
    speed = std::clamp(speed + (static_cast<int>(next() % 11) - 5) * 0.05, 0.3, 12.0);
    lat += speed * std::cos(heading * M_PI / 180) / 111320.0;
    lon += speed * std::sin(heading * M_PI / 180) / (111320.0 * std::cos(lat * M_PI / 180));
    alt += (static_cast<int>(next() % 7) - 3) * 0.1;
    const uint32_t day = 1 + i / 86400, sec = i % 86400;
    const uint32_t utc = ((24u * 12 + 5) << 22) | day << 17 | (sec / 3600) << 12 | (sec / 60 % 60) << 6 | sec % 60;
    const int32_t la = static_cast<int32_t>(std::lround(lat * 1e7));
    const int32_t lo = static_cast<int32_t>(std::lround(lon * 1e7));
    const int32_t al = static_cast<int32_t>(std::lround(alt * 100));
    const uint16_t sog = static_cast<uint16_t>(std::lround(speed * 100));
    r[0] = 5;
    r[1] = 9;
    std::memcpy(r + 4, &utc, 4);
    std::memcpy(r + 12, &la, 4);
    std::memcpy(r + 16, &lo, 4);
    std::memcpy(r + 20, &al, 4);
    std::memcpy(r + 24, &sog, 2);
    r[30] = i % 65536 == 0 ? 0x08 : 0;  // a new segment every 18 hours
    r[31] = static_cast<uint8_t>(100 + speed * 5 + next() % 10);
  }
  return bytes;
}

// The Track view over a full log in the service view.
void MeasureTrackView(kelvo::app::TForm1& window) {
  const std::vector<uint8_t> ride = MakeRide(kPoints);
  kelvo::PointGrid& grid = window.session().pointGrid;
  grid.FillPointGrid(nullptr, kPoints);
  grid.FillPointGrid(ride.data(), kPoints);
  window.SetServiceView(true);
  window.resize(1500, 950);
  window.ui().PageControl->setCurrentIndex(2);
  QApplication::processEvents();
  auto* view = window.findChild<kelvo::app::TrackView*>();

  // The statistics alone, best of three, then the view's refresh (the
  // statistics and the fixes as the picture needs them, made once per log)
  // with the memory it adds.
  double statsMs = 1e9;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    const kelvo::TrackStats s = kelvo::ComputeTrackStats(grid.Records());
    statsMs = std::min(statsMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
    if (s.used != kPoints) std::printf("track statistics: %u of %u fixes used\n", s.used, kPoints);
  }
  const double before = ResidentMb();
  QElapsedTimer t;
  t.start();
  window.RefreshTrackView();
  const double refreshMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  view->repaint();
  QApplication::processEvents();
  const double addedMb = ResidentMb() - before;

  // Redraws: the picture laid out and painted again at the view's size and
  // as the window is resized.
  double worstMs = 0;
  std::string sizes;
  for (const QSize size : {QSize(1500, 950), QSize(1200, 800), QSize(1900, 1100), QSize(1500, 950)}) {
    window.resize(size);
    QApplication::processEvents();
    QElapsedTimer r;
    r.start();
    view->Redraw();
    view->repaint();
    const double ms = static_cast<double>(r.nsecsElapsed()) / 1e6;
    worstMs = std::max(worstMs, ms);
    char one[64];
    std::snprintf(one, sizeof one, "%s%dx%d %.1f ms", sizes.empty() ? "" : ", ", view->width(), view->height(), ms);
    sizes += one;
  }
  // The parts: the points made once per log, then per redraw the layout for
  // the view's size and the painting.
  std::vector<kelvo::PointMark> marks;
  const kelvo::TrackStats stats = kelvo::ComputeTrackStats(grid.Records(), kelvo::kDefaultMovingSogCmS, &marks);
  QElapsedTimer part;
  part.start();
  const auto points = kelvo::TrackPoints::Of(grid.Records(), marks, stats);
  const double pointsMs = static_cast<double>(part.nsecsElapsed()) / 1e6;
  part.restart();
  const kelvo::TrackPicture picture = kelvo::TrackPicture::Layout(points, stats, view->width(), view->height());
  const double layoutMs = static_cast<double>(part.nsecsElapsed()) / 1e6;
  size_t drawnPoints = 0;
  for (const kelvo::Shape& shape : picture.Shapes()) drawnPoints += shape.points.size();
  QImage image(view->size(), QImage::Format_RGB32);
  part.restart();
  {
    QPainter painter(&image);
    kelvo::PaintTrackPicture(painter, picture);
  }
  const double paintMs = static_cast<double>(part.nsecsElapsed()) / 1e6;
  std::printf("track statistics, %u points: %.1f ms (the view's refresh: statistics and the points it draws, "
              "%.1f ms, of which the points %.1f ms)\n",
              kPoints, statsMs, refreshMs, pointsMs);
  std::printf("  time / goal %.0f ms = %.3f\n", kStatsGoalMs, statsMs / kStatsGoalMs);
  std::printf("track redraw, track and %zu profiles: %s\n", view->Picture()->Profiles().size(), sizes.c_str());
  std::printf("  worst / goal %.0f ms = %.3f\n", kRedrawGoalMs, worstMs / kRedrawGoalMs);
  std::printf("  of which at %dx%d: layout %.1f ms, painting %.1f ms of %zu line points\n", view->width(),
              view->height(), layoutMs, paintMs, drawnPoints);
  std::printf("track view memory above the grid: +%.1f MB resident (%.1f MB held by the view)\n", addedMb,
              static_cast<double>(view->BytesHeld()) / (1024.0 * 1024.0));
  std::printf("  memory / goal %.0f MB = %.3f\n", kTrackGoalMb, addedMb / kTrackGoalMb);
}

struct FillResult {
  double ms = 0;
  double addedMb = 0;
};

// Hands the records to the grid block by block, letting the window handle
// its events after each block as the download's waits do.
FillResult Fill(kelvo::app::TForm1& window, const std::vector<uint8_t>& records) {
  kelvo::PointGrid& grid = window.session().pointGrid;
  const double before = ResidentMb();
  QElapsedTimer t;
  t.start();
  grid.FillPointGrid(nullptr, kPoints);
  for (uint32_t first = 0; first < kPoints; first += kBlockRecords) {
    grid.FillPointGrid(&records[static_cast<size_t>(first) * 32], kBlockRecords);
    QApplication::processEvents();
  }
  QTableView* view = window.ui().StringGrid1;
  view->scrollToBottom();
  view->repaint();
  QApplication::processEvents();
  FillResult r;
  r.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
  r.addedMb = ResidentMb() - before;
  return r;
}


// Boxes are counted, questions answered No, no file is ever chosen.
class QuietDialogs : public kelvo::app::Dialogs {
 public:
  void MessageBox(QWidget*, const QString&, const QString&) override { ++boxes; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  QString OpenFileName(QWidget*, const kelvo::app::FileDialogRequest&) override { return {}; }
  int boxes = 0;
};

// Takes the events posted to the window from another thread and keeps how
// long each waited for the window's thread.
class LatencyProbe : public QObject {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 16);
  struct Stamped : QEvent {
    explicit Stamped(int64_t ns) : QEvent(kType), postedNs(ns) {}
    int64_t postedNs;
  };
  explicit LatencyProbe(QElapsedTimer& clock) : clock_(clock) {}
  // Watches the window: the events are the window's own.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != kType) return false;
    const double ms = static_cast<double>(clock_.nsecsElapsed() - static_cast<Stamped*>(e)->postedNs) / 1e6;
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back(ms);
    return true;
  }
  // The worst wait and the 99th percentile.
  std::pair<double, double> WorstAndP99() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waits_.empty()) return {0, 0};
    std::vector<double> sorted = waits_;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(std::ceil(sorted.size() * 0.99)) - 1);
    return {sorted.back(), sorted[at]};
  }
  size_t Handled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_.size();
  }

 private:
  QElapsedTimer& clock_;
  std::mutex mutex_;
  std::vector<double> waits_;
};

// A paced download in the window with events posted every 10 ms.
void MeasureLatency() {
  kelvo::test::TempConfigHome home;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home.path()));
  std::filesystem::create_directories(home.MapFolder());
  kelvo::test::SimProcess sim({"--points", std::to_string(kLatencyPoints), "--pace"});
  if (!sim.ready()) {
    std::printf("window latency: kelvo-sim did not start\n");
    return;
  }
  QuietDialogs dialogs;
  kelvo::app::TForm1::Options options;
  options.ports.mapFolder = home.MapFolder();
  options.dialogs = &dialogs;
  auto window = std::make_unique<kelvo::app::TForm1>(options);
  window->show();
  window->ui().BitBtn_connect->click();
  window->WaitForIdle();
  if (window->session().connection.connected != 1) {
    std::printf("window latency: no connection to kelvo-sim\n");
    return;
  }
  const std::string work = kelvo::test::MakeTempDir("kelvo-bench-latency-");
  window->ui().Edit_Filename->setText(QString::fromStdString(work + "/log.sbp"));

  QElapsedTimer clock;
  clock.start();
  LatencyProbe probe(clock);
  window->installEventFilter(&probe);
  std::atomic<bool> running{true};
  kelvo::app::TForm1* target = window.get();
  std::thread poster([&] {
    while (running) {
      QCoreApplication::postEvent(target, new LatencyProbe::Stamped(clock.nsecsElapsed()));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const int64_t start = clock.elapsed();
  window->ui().Button_downloadlog->click();
  window->WaitForIdle();
  const int64_t downloadMs = clock.elapsed() - start;
  running = false;
  poster.join();
  QCoreApplication::processEvents();
  const auto [worst, p99] = probe.WorstAndP99();
  std::error_code ec;
  const auto size = std::filesystem::file_size(work + "/log.sbp", ec);
  std::printf("window latency, paced download of %u points (%lld ms, %llu bytes kept): %zu events, worst %.1f ms, "
              "99th percentile %.1f ms\n",
              kLatencyPoints, static_cast<long long>(downloadMs), static_cast<unsigned long long>(ec ? 0 : size),
              probe.Handled(), worst, p99);
  std::printf("  worst / goal %.0f ms = %.3f, 99th percentile / goal %.0f ms = %.3f\n", kLatencyGoalMs,
              worst / kLatencyGoalMs, kLatencyGoalMs, p99 / kLatencyGoalMs);
  window->removeEventFilter(&probe);
  window.reset();
  std::filesystem::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QElapsedTimer total;
  total.start();
  QApplication application(argc, argv);
  const double appMs = static_cast<double>(total.nsecsElapsed()) / 1e6;

  QElapsedTimer t;
  t.start();
  auto window = std::make_unique<kelvo::app::TForm1>();
  const double createMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  window->show();
  window->repaint();  // the first complete picture
  QApplication::processEvents();
  const double shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;

  std::printf("start-up: application %.1f ms, window created %.1f ms, shown and painted %.1f ms\n",
              appMs, createMs, shownMs);
  std::printf("  window shown / goal %.0f ms = %.3f\n", kStartGoalMs, shownMs / kStartGoalMs);

  const std::vector<uint8_t> records = MakeRecords(kPoints);

  // As the window is: the grid beneath the firmware panel.
  window->ui().PageControl->setCurrentIndex(2);
  const FillResult hidden = Fill(*window, records);
  // Again with the grid on screen (the panel put aside), so that every block
  // repaints it; the grid reuses the record memory of the first fill.
  window->ui().Panel_fwu->setVisible(false);
  window->ui().PageControl->setGeometry(0, 0, 501, 420);
  const FillResult shown = Fill(*window, records);

  for (const auto& [name, r] : {std::pair{"beneath the panel", hidden}, std::pair{"on screen, second fill", shown}}) {
    std::printf("grid fill, %u points in %u-record blocks, %s: %.1f ms, +%.1f MB resident\n", kPoints,
                kBlockRecords, name, r.ms, r.addedMb);
    std::printf("  time / goal %.0f ms = %.3f, memory / goal %.0f MB = %.3f\n", kFillGoalMs,
                r.ms / kFillGoalMs, kFillGoalMb, r.addedMb / kFillGoalMb);
  }
  std::printf("grid holds %.1f MB of records\n",
              static_cast<double>(window->session().pointGrid.BytesHeld()) / (1024.0 * 1024.0));
  MeasureTrackView(*window);
  window.reset();
  MeasureLatency();
  return 0;
}
