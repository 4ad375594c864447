#include "ListCtrlEx.h"

#include "front/front_scoutcam_model.h"
#include "front/front_strings.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QItemSelection>
#include <algorithm>

// The window model's rows as Qt's views read them. The row count is the one last announced,
// so that the view hears of every change between its begin and end calls.
class CListRows : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Attach(const CScoutcamModel* pModel) { m_pModel = pModel; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : kListColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (m_pModel == nullptr || !index.isValid()) {
            return QVariant();
        }
        switch (role) {
        case Qt::DisplayRole:
            return Text(index.row(), index.column());
        case Qt::BackgroundRole:
            return QColor(static_cast<QRgb>(m_pModel->RowBackground(index.row())));
        case Qt::ForegroundRole:
            return QColor(static_cast<QRgb>(m_pModel->RowForeground(index.row())));
        case Qt::ToolTipRole: {
            const std::string note = m_pModel->RowNote(index.row());
            return note.empty() ? QVariant() : QVariant(QString::fromUtf8(note.c_str()));
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(index.column()));
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount) {
            return QVariant();
        }
        if (role == Qt::DisplayRole) {
            return QString::fromUtf8(LoadResText(GetListColumn(section).titleId));
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Alignment(section));
        }
        return QVariant();
    }

    QString Text(int row, int column) const {
        return QString::fromUtf8(m_pModel->CellText(row, column).c_str());
    }

    void Append(int first, int count) {
        beginInsertRows(QModelIndex(), first, first + count - 1);
        m_rows = first + count;
        endInsertRows();
    }

    void Reset() {
        beginResetModel();
        m_rows = m_pModel->RowCount();
        endResetModel();
    }

    void Changed(int row) { emit dataChanged(index(row, 0), index(row, kListColumnCount - 1)); }

private:
    static Qt::Alignment Alignment(int column) {
        return GetListColumn(column).align == ALIGN_CENTER ? Qt::AlignCenter
                                                           : Qt::AlignLeft | Qt::AlignVCenter;
    }

    const CScoutcamModel* m_pModel = nullptr;
    int m_rows = 0;
};

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableView(parent), m_rows(new CListRows(this)) {
    setModel(m_rows);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One Tab stop: Tab leaves the list, the arrow keys move within it.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    for (int c = 0; c < kListColumnCount; ++c) {
        setColumnWidth(c, GetListColumn(c).width);
    }
    setColumnHidden(0, true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CListCtrlEx::HeaderClicked);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                emit RowSelected(current.isValid() ? current.row() : -1);
            });
}

void CListCtrlEx::Attach(const CScoutcamModel* pModel) {
    m_rows->Attach(pModel);
    m_rows->Reset();
}

void CListCtrlEx::RowsAppended(int first, int count) {
    m_rows->Append(first, count);
}

void CListCtrlEx::RowsReset() {
    m_rows->Reset();
}

void CListCtrlEx::RowChanged(int row) {
    m_rows->Changed(row);
}

void CListCtrlEx::RowsRedraw() {
    viewport()->update();
}

void CListCtrlEx::SetSortMark(int column, Qt::SortOrder order) {
    horizontalHeader()->setSortIndicator(column, order);
}

int CListCtrlEx::RowCount() const {
    return m_rows->rowCount();
}

QString CListCtrlEx::CellText(int row, int column) const {
    return row >= 0 && row < RowCount() ? m_rows->Text(row, column) : QString();
}

std::vector<int> CListCtrlEx::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CListCtrlEx::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int row : rows) {
        selection.select(m_rows->index(row, 0), m_rows->index(row, kListColumnCount - 1));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}
