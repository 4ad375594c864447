#pragma once

#include <QTableView>
#include <vector>

class CScoutcamModel;
class CListRows;

// The device list: a report view of the window model's rows. It holds no text; it asks the
// model for the cells it paints, so that ten thousand rows cost no more than ten. Rows
// alternate two background colours by their index; the last column stretches to the list's
// width; a click on a column's header is reported (HeaderClicked) for the model to sort. The
// list is one Tab stop; the arrow keys move within it.
class CListCtrlEx : public QTableView {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // The model whose rows the list shows; set once, before the list is shown.
    void Attach(const CScoutcamModel* pModel);

    // What the model tells: rows appended at the end, every row changed, one row changed.
    void RowsAppended(int first, int count);
    void RowsReset();
    void RowChanged(int row);
    void SetSortMark(int column, Qt::SortOrder order);

    int RowCount() const;
    // A cell as the list shows it.
    QString CellText(int row, int column) const;
    // The selected rows, in the list's order.
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);

signals:
    void HeaderClicked(int column);

private:
    CListRows* m_rows;
};
