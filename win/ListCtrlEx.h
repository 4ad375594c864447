#pragma once

// The device list: a virtual report list view (LVS_OWNERDATA) of the window model's rows. The
// control holds no text; it asks for the cells of the rows it paints, so that ten thousand rows
// cost no more than ten. Row backgrounds come from the model; a click on a column header is
// the window's to hand to the model, which sorts.

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

class CScoutcamModel;

class CListCtrlEx {
public:
    // The list shows the model's rows and columns from now on.
    void Attach(HWND list, const CScoutcamModel* pModel);
    HWND Handle() const { return m_list; }

    int RowCount() const;
    // What the model tells: rows appended, every row changed, one row changed.
    void RowsChanged();
    void RowChanged(int row);
    std::wstring CellText(int row, int column) const;

    void SetSortMark(int column, bool ascending);
    // The selected rows, in the list's order; and a new selection.
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    // The last column takes the width that the others leave (after a resize).
    void FitLastColumn();

    // The list's notifications of cell texts and custom draw: true when handled, with the
    // value to return in *pResult.
    bool OnNotify(const NMHDR* pHeader, LRESULT* pResult);

private:
    void InsertColumns();
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* pDraw) const;

    HWND m_list = nullptr;
    const CScoutcamModel* m_pModel = nullptr;
    bool m_scrolls = false;  // the vertical scroll bar is shown
    // Text handed to the list for the cell it asked for last; it copies it at once.
    std::wstring m_cellBuffer;
};
