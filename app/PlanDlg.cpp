#include "PlanDlg.h"

#include "DlgUnits.h"
#include "ErrMsg.h"
#include "PasswordDlg.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QEvent::Type kPlanEventType = static_cast<QEvent::Type>(QEvent::User + 3);

class CPlanEvent : public QEvent {
public:
    explicit CPlanEvent(PlanEvent event) : QEvent(kPlanEventType), m_event(event) {}
    PlanEvent m_event;
};

}  // namespace

// The plan model's rows as Qt's views read them.
class CPlanRows : public QAbstractTableModel {
public:
    CPlanRows(const CPlanModel* pModel, QObject* parent)
        : QAbstractTableModel(parent), m_pModel(pModel) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : PLAN_COL_COUNT;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) {
            return QVariant();
        }
        return QString::fromUtf8(m_pModel->CellText(index.row(), index.column()).c_str());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return QVariant();
        }
        return QString::fromUtf8(PlanColumnTitle(section));
    }
    void Reset() {
        beginResetModel();
        m_rows = m_pModel->RowCount();
        endResetModel();
    }
    void Changed(int row) { emit dataChanged(index(row, 0), index(row, PLAN_COL_COUNT - 1)); }

private:
    const CPlanModel* m_pModel;
    int m_rows = 0;
};

CPlanDlg::CPlanDlg(IDiscoveryClient* pClient, IPlanList* pList, std::vector<PlanRow> rows,
                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_model(pClient, pList, this, std::move(rows)) {
    setWindowTitle(QStringLiteral("Address Plan"));
    setFont(DialogFont(9));
    CDlgUnits du(font());
    resize(du.X(520), du.Y(300));

    m_rows = new CPlanRows(&m_model, this);
    m_table = new QTableView(this);
    m_table->setModel(m_rows);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAccessibleName(QStringLiteral("Plan"));
    const int widths[PLAN_COL_COUNT] = {110, 130, 100, 100, 100, 100, 200};
    for (int c = 0; c < PLAN_COL_COUNT; ++c) {
        m_table->setColumnWidth(c, widths[c]);
    }
    m_problems = new QPlainTextEdit(this);
    m_problems->setReadOnly(true);
    m_problems->setAccessibleName(QStringLiteral("Problems"));
    m_problems->setMaximumHeight(du.Y(60));
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleName(QStringLiteral("Summary"));
    m_progress = new QProgressBar(this);
    m_progress->setFormat(QStringLiteral("%v of %m"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));

    m_sendButton = new QPushButton(QStringLiteral("&Send..."), this);
    m_sendButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_saveButton = new QPushButton(QStringLiteral("Save C&SV..."), this);
    m_closeButton = new QPushButton(QStringLiteral("C&lose"), this);
    connect(m_sendButton, &QPushButton::clicked, this, [this]() { m_model.OnConfirm(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this]() { m_model.OnCancel(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this]() { m_model.OnSaveCsv(); });
    connect(m_closeButton, &QPushButton::clicked, this, &CPlanDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_problems);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    setTabOrder(m_table, m_sendButton);
    setTabOrder(m_sendButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_saveButton);
    setTabOrder(m_saveButton, m_closeButton);
    m_model.Start();
}

CPlanDlg::~CPlanDlg() {
    // Nothing may be posted to a window that is gone.
    m_model.Close();
}

void CPlanDlg::reject() {
    // Esc, the close box and Close: while requests are out they are cancelled instead.
    if (m_model.OnClose()) {
        QDialog::reject();
    }
}

bool CPlanDlg::Post(PlanEvent event) {
    QCoreApplication::postEvent(this, new CPlanEvent(event));
    return true;
}

void CPlanDlg::customEvent(QEvent* event) {
    if (event->type() == kPlanEventType) {
        m_model.OnEvent(static_cast<CPlanEvent*>(event)->m_event);
        return;
    }
    QDialog::customEvent(event);
}

void CPlanDlg::RowChanged(int row) {
    m_rows->Changed(row);
}

void CPlanDlg::RowsReset() {
    m_rows->Reset();
}

void CPlanDlg::PhaseChanged() {
    QStringList problems;
    for (const std::string& problem : m_model.Problems()) {
        problems << QString::fromUtf8(problem.c_str());
    }
    m_problems->setPlainText(problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    m_status->setText(QString::fromUtf8(m_model.StatusText().c_str()));
    m_sendButton->setEnabled(m_model.CanConfirm());
    m_cancelButton->setEnabled(m_model.CanCancel());
    const bool working =
        m_model.Phase() == PLAN_PHASE_RUNNING || m_model.Phase() == PLAN_PHASE_CONFIRMING;
    m_closeButton->setEnabled(!working);
    emit PhaseShown(m_model.Phase());
}

void CPlanDlg::ShowProgress(int ended, int total) {
    m_progress->setRange(0, total);
    m_progress->setValue(ended);
}

bool CPlanDlg::AskPassword(CSecretText* pPassword) {
    CPasswordDlg dlg(this);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    CSecretText password = TakeSecret(&dlg.m_password, dlg.PasswordEdit());
    if (!accepted) {
        return false;
    }
    *pPassword = std::move(password);
    return true;
}

bool CPlanDlg::AskPlanPath(std::string* pPath) {
    QFileDialog dlg(this, QStringLiteral("Save Plan"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dlg.setDefaultSuffix(QStringLiteral("csv"));
    dlg.selectFile(QStringLiteral("plan.csv"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return false;
    }
    *pPath = dlg.selectedFiles().front().toUtf8().toStdString();
    return true;
}

void CPlanDlg::ShowMessage(const std::string& text, MessageIcon icon) {
    ::ShowMessage(this, QString::fromUtf8(text.c_str()), icon);
}
