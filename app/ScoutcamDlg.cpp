#include "ScoutcamDlg.h"

#include "AboutDlg.h"
#include "AssignDlg.h"
#include "DlgUnits.h"
#include "ErrMsg.h"
#include "ImageStatic.h"
#include "ListCtrlEx.h"
#include "PasswordDlg.h"
#include "PlanDlg.h"
#include "SerialDlg.h"
#include "SetAddrDlg.h"
#include "SubnetSectDlg.h"
#include "WaitDlg.h"
#include "WebPage.h"
#include "common/common_log.h"
#include "common/common_secret.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

// What the model posts to the window thread.
const QEvent::Type kModelEventType = static_cast<QEvent::Type>(QEvent::User + 2);

class CModelEvent : public QEvent {
public:
    CModelEvent(ModelEvent event, int value)
        : QEvent(kModelEventType), m_event(event), m_value(value) {}
    ModelEvent m_event;
    int m_value;
};

}  // namespace

CScoutcamDlg::CScoutcamDlg(IDiscoveryClient* pClient, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_pClient(pClient),
      m_model(pClient, this) {
    InitAppResources();
    setWindowTitle(QStringLiteral("Scoutcam"));
    setWindowIcon(QIcon(QStringLiteral(":/res/scoutcam.png")));
    setFont(DialogFont(9));
    CDlgUnits du(font());
    resize(du.X(615), du.Y(321));
    // Smaller than its first size, to fit a small screen: the list takes what is left.
    setMinimumSize(du.X(320), du.Y(160));

    m_logo = new CImageStatic(this);
    m_logo->setGeometry(du.Rect(7, 7, 110, 24));
    m_list = new CListCtrlEx(this);
    m_list->setGeometry(du.Rect(7, 36, 601, 259));
    m_liveBox = new QCheckBox(QStringLiteral("&Live"), this);
    m_liveBox->setChecked(m_model.Live());
    m_liveBox->resize(m_liveBox->sizeHint());
    m_autoButton = new QPushButton(QStringLiteral("&Auto Search"), this);
    m_autoButton->setGeometry(du.Rect(446, 300, 52, 14));
    m_autoButton->setDefault(true);
    m_exactButton = new QPushButton(QStringLiteral("&Exact Search..."), this);
    m_exactButton->setGeometry(du.Rect(502, 300, 52, 14));
    m_quitButton = new QPushButton(QStringLiteral("&Quit"), this);
    m_quitButton->setGeometry(du.Rect(558, 300, 52, 14));
    // Labels grow to their text where the font needs more room than the template gives.
    m_totalLabel = new QLabel(QStringLiteral("Total:"), this);
    m_totalLabel->setGeometry(du.Rect(7, 306, 19, 8));
    m_totalLabel->resize(qMax(m_totalLabel->width(), m_totalLabel->sizeHint().width()),
                         m_totalLabel->height());
    m_countLabel = new QLabel(QStringLiteral("NA"), this);
    m_countLabel->setGeometry(du.Rect(30, 306, 14, 8));
    m_countLabel->resize(qMax(m_countLabel->width(), du.X(40)), m_countLabel->height());
    // Notices of the search and of the selected row, beside the logo.
    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusLabel->setAccessibleName(QStringLiteral("Status"));

    setTabOrder(m_list, m_liveBox);
    setTabOrder(m_liveBox, m_autoButton);
    setTabOrder(m_autoButton, m_exactButton);
    setTabOrder(m_exactButton, m_quitButton);

    connect(m_liveBox, &QCheckBox::toggled, this, [this](bool on) { m_model.OnLive(on); });
    connect(m_autoButton, &QPushButton::clicked, this, [this]() { m_model.OnAutoSearch(); });
    connect(m_exactButton, &QPushButton::clicked, this, [this]() { m_model.OnExactSearch(); });
    connect(m_quitButton, &QPushButton::clicked, this, &CScoutcamDlg::reject);
    for (int t = TIMER_SEARCH; t <= TIMER_SLICE; ++t) {
        QTimer& timer = m_timers[t];
        timer.setParent(this);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this,
                [this, t]() { m_model.OnTimer(static_cast<ModelTimer>(t)); });
    }
    m_timers[TIMER_SEARCH].setObjectName(QStringLiteral("searchTimer"));
    m_timers[TIMER_SEARCH].setTimerType(Qt::PreciseTimer);  // a coarse timer may end 150 ms off

    // Initialisation: the list on the model, sort mark, logo, layout, count.
    m_list->Attach(&m_model);
    connect(m_list, &CListCtrlEx::HeaderClicked, this, &CScoutcamDlg::OnHeaderClicked);
    connect(m_list, &CListCtrlEx::RowSelected, this,
            [this](int row) { m_model.OnRowSelected(row); });
    m_list->SetSortMark(0, Qt::AscendingOrder);
    m_list->setAccessibleName(QStringLiteral("Device list"));
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_logo->LoadPNG(QStringLiteral(":/res/logo.png"));
    m_laidOut = true;
    LayOut();
    m_model.Start();
}

CScoutcamDlg::~CScoutcamDlg() {
    // No record or result may reach a window that is gone.
    m_model.Close();
}

void CScoutcamDlg::LayOut() {
    CDlgUnits du(font());
    const int w = width();
    const int h = height();
    m_logo->setGeometry(du.PixelsX(14), du.PixelsY(7), 79, 20);
    m_list->setGeometry(du.PixelsX(7), du.PixelsY(34), w - du.PixelsX(14), h - du.PixelsY(73));
    m_list->viewport()->update();
    const int buttonY = h - du.PixelsY(32);
    m_quitButton->move(w - du.PixelsX(95), buttonY);
    m_exactButton->move(w - du.PixelsX(190), buttonY);
    m_autoButton->move(w - du.PixelsX(285), buttonY);
    m_liveBox->move(m_autoButton->x() - du.PixelsX(8) - m_liveBox->width(),
                    buttonY + (m_autoButton->height() - m_liveBox->height()) / 2);
    // The labels sit on the buttons' line, their text level with the buttons' captions.
    const int labelY = buttonY + (m_quitButton->height() - m_totalLabel->height()) / 2;
    m_totalLabel->move(du.PixelsX(7), labelY);
    // The count and what the list marks take the room up to the buttons.
    m_countLabel->setGeometry(du.PixelsX(57), labelY, m_liveBox->x() - du.PixelsX(61),
                              m_countLabel->height());
    m_statusLabel->setGeometry(du.PixelsX(125), du.PixelsY(5), w - du.PixelsX(132), du.PixelsY(27));
}

void CScoutcamDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_laidOut) {
        LayOut();
    }
}

bool CScoutcamDlg::Post(ModelEvent event, int value) {
    // Qt drops the event if the window is gone before it runs.
    QCoreApplication::postEvent(this, new CModelEvent(event, value));
    return true;
}

void CScoutcamDlg::customEvent(QEvent* event) {
    if (event->type() == kModelEventType) {
        const auto* pEvent = static_cast<CModelEvent*>(event);
        m_model.OnEvent(pEvent->m_event, pEvent->m_value);
        return;
    }
    QDialog::customEvent(event);
}

void CScoutcamDlg::StartTimer(ModelTimer timer, int ms) {
    m_timers[timer].start(ms);
}

void CScoutcamDlg::StopTimer(ModelTimer timer) {
    m_timers[timer].stop();
}

void CScoutcamDlg::RowsAppended(int first, int count) {
    m_list->RowsAppended(first, count);
}

void CScoutcamDlg::RowsReset() {
    m_list->RowsReset();
}

void CScoutcamDlg::RowChanged(int row) {
    m_list->RowChanged(row);
}

void CScoutcamDlg::RowsRedraw() {
    m_list->RowsRedraw();
}

void CScoutcamDlg::ShowSortMark(int column, bool ascending) {
    m_list->SetSortMark(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CScoutcamDlg::ShowTotal(const std::string& text) {
    m_countLabel->setText(QString::fromUtf8(text.c_str()));
}

void CScoutcamDlg::ShowStatus(const std::string& text) {
    m_statusLabel->setText(QString::fromUtf8(text.c_str()));
}

void CScoutcamDlg::FocusList() {
    m_list->setFocus(Qt::OtherFocusReason);
}

void CScoutcamDlg::ShowWait(const std::string& text) {
    ::ShowWait(this, QString::fromUtf8(text.c_str()));
}

void CScoutcamDlg::CloseWait() {
    ::CloseWait();
}

bool CScoutcamDlg::AskRange(SearchRange* pRange) {
    CSubnetSectDlg dlg(this);
    dlg.m_beginIp = pRange->begin;
    dlg.m_endIp = pRange->end;
    if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    pRange->begin = dlg.m_beginIp;
    pRange->end = dlg.m_endIp;
    return true;
}

bool CScoutcamDlg::AskNewAddress(const CDiscoveryBean& device, AddressForm* pForm) {
    CSetAddrDlg dlg(this);
    dlg.m_device = QString::fromUtf8(DeviceTitle(device).c_str());
    dlg.m_nets = pForm->nets;
    dlg.m_ip = pForm->ip;
    dlg.m_mask = pForm->mask;
    dlg.m_gateway = pForm->gateway;
    const bool accepted = dlg.exec() == QDialog::Accepted;
    CSecretText password = TakeSecret(&dlg.m_password, dlg.PasswordEdit());
    if (!accepted) {
        return false;
    }
    pForm->ip = dlg.m_ip;
    pForm->mask = dlg.m_mask;
    pForm->gateway = dlg.m_gateway;
    pForm->password = std::move(password);
    return true;
}

bool CScoutcamDlg::AskSerialCode(const CDiscoveryBean& device, CSecretText* pSerialCode) {
    CSerialDlg dlg(this);
    dlg.m_device = QString::fromUtf8(DeviceTitle(device).c_str());
    const bool accepted = dlg.exec() == QDialog::Accepted;
    CSecretText serialCode = TakeSecret(&dlg.m_serialCode, dlg.SerialEdit());
    if (!accepted) {
        return false;
    }
    *pSerialCode = std::move(serialCode);
    return true;
}

void CScoutcamDlg::ShowMessage(const std::string& text, MessageIcon icon) {
    ::ShowMessage(this, QString::fromUtf8(text.c_str()), icon);
}

bool CScoutcamDlg::AskYesNo(const std::string& text) {
    return ::AskYesNo(this, QString::fromUtf8(text.c_str()));
}

void CScoutcamDlg::keyPressEvent(QKeyEvent* event) {
    // Esc quits, once the user confirms that the listed devices may go; F1 tells what this
    // program is.
    if (event->matches(QKeySequence::Cancel)) {
        if (m_model.ConfirmQuit()) {
            reject();
        }
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OpenAboutBox();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CScoutcamDlg::OpenUrl(const std::string& url) {
    OpenWebPage(this, QString::fromUtf8(url.c_str()));
}

bool CScoutcamDlg::AskAssignForm(const std::string& note, const std::vector<LocalNet>& nets,
                                 AssignForm* pForm) {
    CAssignDlg dlg(this);
    dlg.m_devices = QString::fromUtf8(note.c_str());
    dlg.m_nets = nets;
    dlg.m_first = pForm->first;
    dlg.m_mask = pForm->mask;
    dlg.m_gateway = pForm->gateway;
    if (dlg.exec() != QDialog::Accepted) {
        return false;
    }
    pForm->first = dlg.m_first;
    pForm->mask = dlg.m_mask;
    pForm->gateway = dlg.m_gateway;
    return true;
}

bool CScoutcamDlg::AskPlanFile(std::string* pPath) {
    QFileDialog dlg(this, QStringLiteral("Import Plan"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return false;
    }
    *pPath = dlg.selectedFiles().front().toUtf8().toStdString();
    return true;
}

bool CScoutcamDlg::AskExportFile(std::string* pPath, ExportFormat* pFormat) {
    const QString csv = QStringLiteral("CSV files (*.csv)");
    const QString json = QStringLiteral("JSON files (*.json)");
    QFileDialog dlg(this, QStringLiteral("Export List"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters({csv, json});
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    dlg.selectFile(QStringLiteral("devices.csv"));
    // The type chosen names the format, and the suffix a name without one gets.
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, json](const QString& filter) {
        dlg.setDefaultSuffix(filter == json ? QStringLiteral("json") : QStringLiteral("csv"));
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return false;
    }
    *pPath = dlg.selectedFiles().front().toUtf8().toStdString();
    *pFormat = dlg.selectedNameFilter() == json ? EXPORT_JSON : EXPORT_CSV;
    return true;
}

void CScoutcamDlg::OpenPlan(std::vector<PlanRow> rows) {
    CPlanDlg dlg(m_pClient, &m_model, std::move(rows), this);
    emit PlanOpened(&dlg);
    dlg.exec();
}

void CScoutcamDlg::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.c_str()));
}

void CScoutcamDlg::SearchEnded() {
    emit SearchFinished();
}

void CScoutcamDlg::CommandEnded(int result) {
    emit CommandFinished(result);
}

void CScoutcamDlg::reject() {
    m_model.OnQuit();
    m_list->RowsReset();
    QDialog::reject();
}

void CScoutcamDlg::OnHeaderClicked(int column) {
    std::vector<int> selected = m_list->SelectedRows();
    m_model.OnSortBy(column, &selected);
    m_list->SelectRows(selected);
}

bool CScoutcamDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Mouse) {
            OnListRightClick(menuEvent->pos(), menuEvent->globalPos());
        }
        return true;
    }
    if (watched == m_list && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) {
        // Without a selected row the event goes on to the window, whose menu has the about box.
        return OnListMenuKey();
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->matches(QKeySequence::Copy)) {
            m_model.OnCopyRows(m_list->SelectedRows());
            return true;
        }
        if (keyEvent->key() == Qt::Key_F10 && keyEvent->modifiers() == Qt::ShiftModifier) {
            // Shift+F10 does what the menu key does; Qt sends the context menu event for the
            // menu key only.
            const QPoint pos = m_list->viewport()->geometry().topLeft();
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, pos, m_list->mapToGlobal(pos));
            QCoreApplication::sendEvent(m_list, &menuEvent);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CScoutcamDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Outside the list, the window's menu offers the about box.
    QMenu menu(this);
    QAction* about = menu.addAction(LoadResString(IDS_ABOUTBOX));
    if (menu.exec(event->globalPos()) == about) {
        OpenAboutBox();
    }
}

void CScoutcamDlg::OpenAboutBox() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CScoutcamDlg::OnListRightClick(const QPoint& viewportPos, const QPoint& globalPos) {
    const int row = m_list->rowAt(viewportPos.y());
    if (row != -1) {
        OpenDeviceMenu(row, globalPos);
    }
}

bool CScoutcamDlg::OnListMenuKey() {
    const std::vector<int> selected = m_list->SelectedRows();
    if (selected.empty()) {
        return false;
    }
    // The focused row when it is selected, else the first selected one.
    const int current = m_list->currentIndex().row();
    const bool focused = std::find(selected.begin(), selected.end(), current) != selected.end();
    const int row = focused ? current : selected.front();
    // The menu opens below the row's address, as if the row had been clicked there.
    const QModelIndex cell = m_list->model()->index(row, 1);
    m_list->scrollTo(cell);
    const QRect rect = m_list->visualRect(cell);
    OpenDeviceMenu(row, m_list->viewport()->mapToGlobal(rect.bottomLeft()));
    return true;
}

void CScoutcamDlg::OpenDeviceMenu(int row, const QPoint& globalPos) {
    // A row outside the selection becomes the selection; within it, the selection stays.
    std::vector<int> selected = m_list->SelectedRows();
    if (std::find(selected.begin(), selected.end(), row) == selected.end()) {
        selected = {row};
        m_list->SelectRows(selected);
    }
    m_list->selectionModel()->setCurrentIndex(m_list->model()->index(row, 1),
                                              QItemSelectionModel::NoUpdate);
    QMenu menu(this);
    menu.setTitle(QStringLiteral("Config"));
    for (int i = 0; i < CMD_COUNT; ++i) {
        const MenuItem& item = GetDeviceMenuItem(i);
        if (item.separatorBefore) {
            menu.addSeparator();
        }
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        action->setData(static_cast<int>(item.command));
        action->setEnabled(DeviceCommandEnabled(item.command, selected.size()));
    }
    QAction* chosen = menu.exec(globalPos);
    if (chosen != nullptr) {
        m_model.OnMenuCommand(static_cast<DeviceCommand>(chosen->data().toInt()), row, selected);
    }
}
