// The window stays serviced during a long device operation: a download from
// a device that sends at the line rate, block after block, runs on the
// device worker while the window's thread goes on handling its events.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "sim_harness.h"

namespace kelvo::app::test {
namespace {

using kelvo::test::SimProcess;

// Receives events posted from another thread, each stamped with the time it
// was posted, and keeps how long each waited for the window's thread.
class LatencyProbe : public QObject {
 public:
  struct Stamped : QEvent {
    explicit Stamped(int64_t postedNs) : QEvent(kType), postedNs(postedNs) {}
    int64_t postedNs;
  };
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 15);

  explicit LatencyProbe(QElapsedTimer& clock) : clock_(clock) {}
  bool event(QEvent* e) override {
    if (e->type() != kType) return QObject::event(e);
    const auto* s = static_cast<Stamped*>(e);
    std::lock_guard<std::mutex> lock(mutex_);
    latenciesMs.push_back(static_cast<double>(clock_.nsecsElapsed() - s->postedNs) / 1e6);
    return true;
  }
  std::vector<double> Latencies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return latenciesMs;
  }

 private:
  QElapsedTimer& clock_;
  std::mutex mutex_;
  std::vector<double> latenciesMs;
};

class ResponsivenessTest : public WindowTest {};

TEST_F(ResponsivenessTest, PostedEventsAreHandledWithin250MsDuringAPacedDownload) {
  // 4096 points: 16 blocks of 8 KB, about 178 ms each at 460800 bps.
  SimProcess sim({"--points", "4096", "--pace"});
  ASSERT_TRUE(sim.ready());
  std::unique_ptr<TForm1> window = MakeWindow();
  window->show();
  ClickAndWait(*window, window->ui().BitBtn_connect);
  ASSERT_EQ(window->session().connection.connected, 1);
  const std::string work = kelvo::test::MakeTempDir("kelvo-app-latency-");
  window->ui().Edit_Filename->setText(QString::fromStdString(work + "/log.sbp"));

  QElapsedTimer clock;
  clock.start();
  LatencyProbe probe(clock);
  std::atomic<bool> running{true};
  std::atomic<int> posted{0};
  std::thread poster([&] {
    while (running) {
      QCoreApplication::postEvent(&probe, new LatencyProbe::Stamped(clock.nsecsElapsed()));
      ++posted;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const int64_t before = clock.elapsed();
  window->ui().Button_downloadlog->click();
  // The click only starts the download: the window's thread is free at once.
  EXPECT_TRUE(window->Busy());
  window->WaitForIdle();
  const int64_t downloadMs = clock.elapsed() - before;
  running = false;
  poster.join();
  const std::vector<double> during = probe.Latencies();
  QCoreApplication::processEvents();

  EXPECT_EQ(std::filesystem::file_size(work + "/log.sbp"), 4096u * 32u);
  // The download took several pump intervals, so the window had to be
  // serviced in between, not only at its end.
  EXPECT_GT(downloadMs, 1000);
  ASSERT_GT(during.size(), static_cast<size_t>(downloadMs / 20 / 2));
  double worst = 0;
  for (double ms : during) worst = ms > worst ? ms : worst;
  EXPECT_LE(worst, 250.0) << during.size() << " events handled during the download";
  RecordProperty("worst_latency_ms", static_cast<int>(worst + 0.5));
  window.reset();
  std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace kelvo::app::test
