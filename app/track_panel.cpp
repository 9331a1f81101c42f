// The Track view and the statistics beside the point grid in the service
// view, refreshed once a download has ended or a log was opened; the grid's
// selection marked on the track, a click on the track selecting a row.
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/control_state.h"
#include "app/main_window.h"
#include "app/track_view.h"
#include "trackdata/point_grid.h"
#include "trackdata/sbp_reader.h"
#include "trackdata/sbp_record.h"
#include "trackdata/track_writers.h"
#include "feedback/operation_guard.h"
#include "ui_main_window.h"

namespace kelvo::app {

namespace {

// Rows keep arriving while a download runs: the picture waits for a pause.
constexpr int kRefreshDelayMs = 250;

}  // namespace

void TForm1::SetUpTrackView() {
  // Beside the pages rather than on the Browse page: it works without a
  // connection (the device pages are disabled then) and shows a download's
  // track whichever page is current.
  trackPanel_ = new QWidget(ui_->Panel1);
  trackPanel_->setObjectName(QStringLiteral("Panel_track"));
  auto* column = new QVBoxLayout(trackPanel_);
  column->setContentsMargins(0, 0, 0, 0);
  trackView_ = new TrackView(trackPanel_);
  column->addWidget(trackView_, 1);
  auto* open = new QPushButton(QStringLiteral("Open log\u2026"), trackPanel_);
  open->setObjectName(QStringLiteral("Button_open_sbp"));
  open->setToolTip(QStringLiteral("Show an .sbp file in the grid and as a track"));
  open->setAutoDefault(false);
  column->addWidget(open, 0, Qt::AlignLeft);
  // Made after the form, it would otherwise sit in the Tab order wherever Qt
  // put it; it comes last, after the console, as it stands at the right.
  QWidget::setTabOrder(ui_->Memo_MP, open);
  trackStats_ = new TrackStatsPanel(trackPanel_);
  // Narrow windows wrap the figures rather than grow the service view.
  trackStats_->setMinimumWidth(120);
  column->addWidget(trackStats_);
  trackPanel_->hide();
  trackPanel_->lower();  // beneath the firmware panel, as the pages are

  trackRefresh_.setSingleShot(true);
  trackRefresh_.setInterval(kRefreshDelayMs);
  connect(&trackRefresh_, &QTimer::timeout, this, [this] {
    if (Busy()) {
      trackRefresh_.start();  // a download is still filling the grid
      return;
    }
    RefreshTrackView();
  });
  QTableView* grid = ui_->StringGrid1;
  QAbstractItemModel* model = grid->model();
  auto later = [this] { trackRefresh_.start(); };
  connect(model, &QAbstractItemModel::modelReset, this, later);
  connect(model, &QAbstractItemModel::rowsInserted, this, later);
  connect(model, &QAbstractItemModel::dataChanged, this, later);
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) {
              trackView_->SetSelectedRecord(static_cast<size_t>(current.row()));
            } else {
              trackView_->SetSelectedRecord(std::nullopt);
            }
          });
  connect(trackView_, &TrackView::recordClicked, this, [grid](qulonglong record) {
    const QModelIndex index = grid->model()->index(static_cast<int>(record), 1);
    if (!index.isValid()) return;
    grid->setCurrentIndex(index);
    grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
  });
  connect(open, &QPushButton::clicked, this, &TForm1::Button_open_sbpClick);
}

void TForm1::RefreshTrackView() {
  trackRefresh_.stop();
  // The file's name shows under the grid already: the picture leaves it out.
  const SbpRecordView records = session_->pointGrid.Records();
  trackView_->SetRecords(records, QString());
  if (records.empty()) {
    trackStats_->ShowNothing();
  } else {
    trackStats_->Show(trackView_->Stats());
  }
}

void TForm1::Button_open_sbpClick() {
  if (Busy()) {
    ShowStatus(BusyText(Running()));
    return;
  }
  FileDialogRequest request;
  request.filter = QStringLiteral("SBP logs (*.sbp);;All files (*)");
  request.initialName = QStringLiteral("*.sbp");
  request.fileMustExist = true;
  const QString chosen = feedback_->dialogs().OpenFileName(this, request);
  if (chosen.isEmpty()) return;
  const std::string path = S(chosen);
  Operate<OperationResult>(
      "Open log",
      [this, path] {
        // Read in pieces, the whole log whatever its length; the grid
        // changes only once all of it has been read.
        SbpFileReader reader(path);
        if (reader.code() != kLoadOk) {
          return Boxed(Outcome::Failed,
                       path + (reader.code() == kLoadCannotOpen ? " cannot be opened" : " holds nothing to read"));
        }
        if (const uint32_t trailing = reader.TrailingBytes(); trailing != 0)
          feedback_->MemoLine(PartRecordWarning(path, trailing));
        std::vector<uint8_t> bytes;
        bytes.reserve(static_cast<size_t>(reader.RecordCount()) * kSbpRecordSize);
        for (SbpRecordView batch = reader.Next(kWriterBatchRecords); !batch.empty();
             batch = reader.Next(kWriterBatchRecords))
          bytes.insert(bytes.end(), batch.data(), batch.data() + batch.size() * kSbpRecordSize);
        if (reader.failed()) return Boxed(Outcome::Failed, path + " could not be read to its end; the grid is as it was");
        const auto count = static_cast<uint32_t>(bytes.size() / kSbpRecordSize);
        PointGrid& grid = session_->pointGrid;
        grid.FillPointGrid(nullptr, count);
        grid.FillPointGrid(bytes.data(), count);
        return MakeResult(Outcome::Done);
      },
      [this, path](const OperationResult& result) {
        if (result.ok()) {
          // As after a download: the grid shows the file, and Convert works on it.
          ui_->Edit_StringGrid->setText(Q(path));
          SetEnabled(*ui_->StringGrid1, true);
          SetEnabled(*ui_->BitBtn_MapView, true);
        }
        RefreshTrackView();
      });
}

void TForm1::ShowTrackPanel(QGridLayout* serviceLayout) {
  if (serviceLayout == nullptr) {
    trackPanel_->hide();
    return;
  }
  serviceLayout->addWidget(trackPanel_, 0, 2, 2, 1);
  serviceLayout->setColumnStretch(2, 3);
  trackPanel_->show();
}

}  // namespace kelvo::app
