// What the window adds around the form: the service view, Cancel beside the
// firmware gauge, dropping a firmware file on the panel, the Test page shown
// with the whole tool set and kept out of reach in the panel view, and a box for a connect that would otherwise fail
// silently.
#include <QDir>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/control_state.h"
#include "app/device_picture.h"
#include "app/form_widgets.h"
#include "app/main_window.h"
#include "app/point_grid_model.h"
#include "ports/port_diagnosis.h"
#include "ports/port_facts.h"
#include "firmware/firmware_update.h"
#include "ui_main_window.h"

namespace kelvo::app {
namespace {

constexpr char kInertTip[] = "The Kelvo does not offer this: the control does nothing";

// The one local file of a drag, when it is a firmware image (.bin).
QString DroppedFirmwareFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls() || mime->urls().size() != 1) return {};
  const QUrl url = mime->urls().first();
  if (!url.isLocalFile()) return {};
  // As the system writes paths (backslashes on Windows).
  const QString path = QDir::toNativeSeparators(url.toLocalFile());
  return path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

void TForm1::SetUpWindowAdditions() {
  serviceViewAction_ = new QAction(QStringLiteral("Service view"), this);
  serviceViewAction_->setObjectName(QStringLiteral("Action_service_view"));
  serviceViewAction_->setCheckable(true);
  serviceViewAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  serviceViewAction_->setShortcutContext(Qt::WindowShortcut);
  serviceViewAction_->setToolTip(QStringLiteral("Show the whole tool set (Ctrl+T)"));
  connect(serviceViewAction_, &QAction::triggered, this, [this](bool on) { SetServiceView(on); });
  addAction(serviceViewAction_);
  // The device pictures' context menu offers the toggle.
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->Image1, ui_->Image2}) {
    w->addAction(serviceViewAction_);
    w->setContextMenuPolicy(Qt::ActionsContextMenu);
  }

  // What runs, at the right of the status bar, while it runs.
  running_ = new QLabel(ui_->StatusBar1);
  running_->setObjectName(QStringLiteral("Label_running"));
  ui_->StatusBar1->addPermanentWidget(running_);

  QPushButton* cancel = ui_->Button_fwu_cancel;
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &TForm1::Button_fwu_cancelClick);
  UpdateCancelButton();

  // A file dropped anywhere on the firmware panel (its edit included).
  QWidget* fwu = ui_->Panel_fwu;
  fwu->setAcceptDrops(true);
  fwu->installEventFilter(this);

  SetUpTrackView();
  UpdateCoveredFocus();
  // The grid and the memos draw no focus of their own.
  new FocusRing(this, {ui_->StringGrid1, ui_->Memo_MP, ui_->Memo1, ui_->MemoBin});

  // A hidden page never becomes the current one, by keys, wheel or mouse.
  QTabWidget* pages = ui_->PageControl;
  // The page that was current before stays so.
  pages->setProperty("shownPage", pages->currentIndex());
  connect(pages, &QTabWidget::currentChanged, this, [pages](int index) {
    if (index < 0) return;
    if (pages->isTabVisible(index)) {
      pages->setProperty("shownPage", index);
      return;
    }
    int back = pages->property("shownPage").toInt();
    for (int i = 0; !pages->isTabVisible(back) && i < pages->count(); ++i) back = i;
    pages->setCurrentIndex(back);
  });
}

void TForm1::UpdateCoveredFocus() {
  // In the panel view only the firmware panel shows: the pages beneath it
  // and the groups beyond the client area (the connection, the console, the
  // memos) leave the Tab chain there, so that the focus never goes where
  // nobody can see it (and Enter there never connects unseen). Alt+C, Alt+E
  // and Ctrl+T reach them from anywhere. The service view shows everything
  // and gives every control back its focus policy.
  QWidget* fwu = ui_->Panel_fwu;
  QList<QWidget*> covered;
  for (QWidget* w : ui_->Panel1->findChildren<QWidget*>()) {
    if (w != fwu && !fwu->isAncestorOf(w)) covered.append(w);
  }
  covered.erase(std::remove_if(covered.begin(), covered.end(),
                               [this](QWidget* w) {
                                 // A drop-down list's popup is a window of its own: it keeps its keys.
                                 // A policy set on a widget goes to its focus proxy too (the page
                                 // control's to its tabs, a scrolled view's to the grid or memo):
                                 // the proxies are set themselves, the widgets that forward to them not.
                                 return w->window() != window() || w->focusProxy() != nullptr;
                               }),
                covered.end());
  // Every policy is noted before any is changed.
  for (QWidget* w : covered) {
    if (!w->property("formFocusPolicy").isValid()) w->setProperty("formFocusPolicy", static_cast<int>(w->focusPolicy()));
  }
  for (QWidget* w : covered) {
    const auto own = static_cast<Qt::FocusPolicy>(w->property("formFocusPolicy").toInt());
    w->setFocusPolicy(serviceView_ ? own : Qt::NoFocus);
  }
  // A focus left beyond the panel, where it can no longer be seen, goes
  // back to the panel.
  QWidget* focus = focusWidget();
  if (!serviceView_ && focus != nullptr && focus != fwu && !fwu->isAncestorOf(focus)) {
    ui_->ComboBox_COM->setFocus(Qt::TabFocusReason);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->Panel_fwu) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFirmwareFile(drag->mimeData()).isEmpty()) {
        drag->ignore();
      } else {
        drag->acceptProposedAction();
      }
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (FirmwareFileDropped(DroppedFirmwareFile(drop->mimeData()))) drop->acceptProposedAction();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TForm1::FirmwareFileDropped(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  ui_->Edit_fw_file->setText(path);
  return true;
}

void TForm1::UpdateCancelButton() { ui_->Button_fwu_cancel->setEnabled(Busy() && !cancelRequested_); }

void TForm1::Button_fwu_cancelClick() {
  if (!Busy() || cancelRequested_) return;
  // Stopping an update half-way leaves the device in its boot loader: ask.
  if (Running() == "Update" && !feedback_->AskNow("The device is being updated. Stop the update?")) return;
  cancelRequested_ = true;
  // Every wait of the worker checks it.
  session_->channel.abortRequested = true;
  ShowStatus("Cancelling\u2026");
  UpdateCancelButton();
}

void TForm1::ReportSilentConnectFailure(int boxesBefore) {
  const Connection& c = session_->connection;
  if (c.connected == 1 || session_->channel.openPort != nullptr) return;
  if (session_->channel.abortRequested || feedback_->BoxesShown() != boxesBefore) return;
  // The cause as the command line gives it, a busy port's holder included.
  const int number = SelectedPortNumber();
  const auto path = ports_->devicePaths.find(number);
  const PortDiagnosis diagnosis =
      DiagnoseOpenFailure(session_->platform.serial, *MakeSystemView(), "COM" + std::to_string(number),
                          path != ports_->devicePaths.end() ? path->second : std::string());
  std::string line = DiagnosisLine(diagnosis);
  if (line.rfind("kelvo: ", 0) == 0) line.erase(0, 7);
  if (line.empty()) {
    std::string cause = session_->platform.serial.OpenFailure();
    if (cause.empty()) cause = "cannot be opened";
    line = "COM" + std::to_string(number) + ": " + cause;
  }
  feedback_->ShowBox("Device not detected, check COM port and try again!\r\n" + line);
}

void TForm1::ShowReadableUnits(bool on) {
  QTableView* grid = ui_->StringGrid1;
  if (auto* model = qobject_cast<PointGridModel*>(grid->model())) model->SetReadableUnits(on);
  ApplyPointGridColumnWidths(*grid);
}

void TForm1::ShowInertControls(bool service) {
  // The panel view keeps the form as it is: there they follow the pages.
  // Controls of the form that nothing is bound to (the device offers no
  // such command): the service view shows them disabled rather than live.
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->RadioGroup_download_speed, ui_->Button_querylogstatus,
                                                          ui_->Button_ChangeBaudRate, ui_->RadioGroup_logformat,
                                                          ui_->Button_}) {
    if (service) {
      Hold(*control);
    } else {
      Release(*control);
    }
    control->setToolTip(service ? QString::fromLatin1(kInertTip) : QString());
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (serviceView_) ui_->Panel1->setGeometry(rect());
}

void TForm1::SetServiceView(bool on) {
  if (serviceViewAction_ != nullptr) serviceViewAction_->setChecked(on);
  if (on == serviceView_) return;
  Ui::TForm1& u = *ui_;
  QWidget* panel1 = u.Panel1;
  QWidget* browse = u.TabSheet_Browse;
  QWidget* grid = u.StringGrid1;
  QWidget* gridPath = u.Edit_StringGrid;
  QWidget* mapView = u.BitBtn_MapView;
  QWidget* memoMp = u.Memo_MP;
  QWidget* image2 = u.Image2;
  QWidget* cancel = u.Button_fwu_cancel;

  if (on) {
    PanelViewState& saved = panelView_;
    saved.windowSize = size();
    saved.geometry.clear();
    saved.limits.clear();
    for (QWidget* w : {panel1, grid, gridPath, mapView}) saved.geometry.insert(w, w->geometry());
    for (QObject* child : panel1->children()) {
      if (auto* w = qobject_cast<QWidget*>(child)) {
        saved.geometry.insert(w, w->geometry());
        saved.limits.insert(w, {w->minimumSize(), w->maximumSize()});
      }
    }
    saved.memoMpHidden = memoMp->isHidden();
    saved.image2Hidden = image2->isHidden();
    serviceView_ = true;

    // The areas that keep the form's fixed inner geometry: they are laid
    // out as a whole at their form size.
    for (QWidget* w : std::initializer_list<QWidget*>{u.Panel_fwu, u.GroupBox_Port, u.Panel2, u.PageControl})
      w->setMinimumSize(w->size());
    for (QWidget* w : std::initializer_list<QWidget*>{u.Panel_fwu, u.GroupBox_Port, u.Panel2})
      w->setMaximumSize(w->size());
    // The firmware panel at the top left, the connection and the pages
    // beside it; the message memo under the panel, the console beside it.
    auto* layout = new QGridLayout(panel1);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);
    layout->addWidget(u.Panel_fwu, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    auto* connection = new QHBoxLayout;
    connection->setSpacing(6);
    connection->addWidget(u.GroupBox_Port);
    connection->addWidget(u.Memo1, 1);
    right->addLayout(connection);
    right->addWidget(u.PageControl, 1);
    layout->addLayout(right, 0, 1);
    layout->addWidget(memoMp, 1, 0);
    layout->addWidget(u.Panel2, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(u.StatusBar1, 2, 0, 1, 2);
    layout->setRowStretch(0, 2);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    ShowTrackPanel(layout);
    u.Memo1->setMaximumHeight(u.GroupBox_Port->height());

    // The point grid takes what room its page has.
    auto* browseLayout = new QGridLayout(browse);
    browseLayout->setContentsMargins(4, 4, 4, 4);
    browseLayout->addWidget(grid, 0, 0, 1, 2);
    browseLayout->addWidget(gridPath, 1, 0);
    browseLayout->addWidget(mapView, 1, 1);
    browseLayout->setRowStretch(0, 1);

    // Degrees and metres in the grid.
    ShowReadableUnits(true);
    ShowInertControls(true);
    // The whole tool set: the self-test's page too.
    SetVisible(*u.TabBIT, true);
    UpdateCoveredFocus();
    image2->hide();  // the panel shows the device already
    memoMp->show();
    cancel->show();

    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout->activate();
    setMinimumSize(layout->minimumSize());
    QSize wanted = saved.serviceSize.isValid() ? saved.serviceSize : layout->sizeHint();
    if (QScreen* s = screen()) wanted = wanted.boundedTo(s->availableGeometry().size());
    resize(wanted.expandedTo(minimumSize()));
    panel1->setGeometry(rect());
    if (QScreen* s = screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(s->availableGeometry().center());
      const QPoint least = s->availableGeometry().topLeft();
      move(std::max(frame.left(), least.x()), std::max(frame.top(), least.y()));
    }
  } else {
    PanelViewState& saved = panelView_;
    saved.serviceSize = size();
    serviceView_ = false;
    ShowTrackPanel(nullptr);
    delete browse->layout();
    delete panel1->layout();
    for (auto it = saved.limits.begin(); it != saved.limits.end(); ++it) {
      it.key()->setMinimumSize(it.value().first);
      it.key()->setMaximumSize(it.value().second);
    }
    for (auto it = saved.geometry.begin(); it != saved.geometry.end(); ++it) it.key()->setGeometry(it.value());
    cancel->hide();
    ShowReadableUnits(false);
    ShowInertControls(false);
    SetVisible(*u.TabBIT, false);
    UpdateCoveredFocus();
    memoMp->setVisible(!saved.memoMpHidden);
    image2->setVisible(!saved.image2Hidden);
    setFixedSize(saved.windowSize);
    if (QScreen* s = screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(s->availableGeometry().center());
      move(frame.topLeft());
    }
  }
}

}  // namespace kelvo::app
