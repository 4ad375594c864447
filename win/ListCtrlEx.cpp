#include "ListCtrlEx.h"

#include "front/front_scoutcam_model.h"
#include "front/front_strings.h"
#include "win_text.h"

#include <commctrl.h>

namespace {

COLORREF ToColorRef(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

void CListCtrlEx::Attach(HWND list, const CScoutcamModel* pModel) {
    m_list = list;
    m_pModel = pModel;
    InsertColumns();
}

void CListCtrlEx::InsertColumns() {
    for (int c = 0; c < kListColumnCount; ++c) {
        const ListColumn& listColumn = GetListColumn(c);
        std::wstring title = FromUtf8(LoadResText(listColumn.titleId));
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = listColumn.align == ALIGN_CENTER ? LVCFMT_CENTER : LVCFMT_LEFT;
        column.cx = listColumn.width;
        column.pszText = &title[0];
        column.iSubItem = c;
        ListView_InsertColumn(m_list, c, &column);
    }
}

int CListCtrlEx::RowCount() const {
    return ListView_GetItemCount(m_list);
}

void CListCtrlEx::RowsChanged() {
    ListView_SetItemCountEx(m_list, m_pModel->RowCount(), LVSICF_NOSCROLL);
    InvalidateRect(m_list, nullptr, FALSE);
    // The vertical scroll bar comes and goes with the rows: the last column then takes the
    // width that is left again, so that no horizontal scroll bar appears.
    const bool scrolls = (GetWindowLongW(m_list, GWL_STYLE) & WS_VSCROLL) != 0;
    if (scrolls != m_scrolls) {
        m_scrolls = scrolls;
        FitLastColumn();
    }
}

void CListCtrlEx::RowChanged(int row) {
    ListView_RedrawItems(m_list, row, row);
}

void CListCtrlEx::RowsRedraw() {
    InvalidateRect(m_list, nullptr, FALSE);
}

void CListCtrlEx::FitLastColumn() {
    const int columns = Header_GetItemCount(ListView_GetHeader(m_list));
    if (columns > 0) {
        ListView_SetColumnWidth(m_list, columns - 1, LVSCW_AUTOSIZE_USEHEADER);
    }
}

std::wstring CListCtrlEx::CellText(int row, int column) const {
    return FromUtf8(m_pModel->CellText(row, column).c_str());
}

void CListCtrlEx::SetSortMark(int column, bool ascending) {
    HWND header = ListView_GetHeader(m_list);
    const int columns = Header_GetItemCount(header);
    for (int c = 0; c < columns; ++c) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, c, &item);
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == column) {
            item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        }
        Header_SetItem(header, c, &item);
    }
}

std::vector<int> CListCtrlEx::SelectedRows() const {
    std::vector<int> rows;
    for (int row = ListView_GetNextItem(m_list, -1, LVNI_SELECTED); row != -1;
         row = ListView_GetNextItem(m_list, row, LVNI_SELECTED)) {
        rows.push_back(row);
    }
    return rows;
}

void CListCtrlEx::SelectRows(const std::vector<int>& rows) {
    ListView_SetItemState(m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows) {
        ListView_SetItemState(m_list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // One focused row: the first of them.
    if (!rows.empty()) {
        ListView_SetItemState(m_list, rows.front(), LVIS_FOCUSED, LVIS_FOCUSED);
    }
}

LRESULT CListCtrlEx::OnCustomDraw(NMLVCUSTOMDRAW* pDraw) const {
    switch (pDraw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        pDraw->clrTextBk =
            ToColorRef(m_pModel->RowBackground(static_cast<int>(pDraw->nmcd.dwItemSpec)));
        pDraw->clrText =
            ToColorRef(m_pModel->RowForeground(static_cast<int>(pDraw->nmcd.dwItemSpec)));
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

bool CListCtrlEx::OnNotify(const NMHDR* pHeader, LRESULT* pResult) {
    if (pHeader->hwndFrom != m_list) {
        return false;
    }
    *pResult = 0;
    switch (pHeader->code) {
    case LVN_GETDISPINFOW: {
        auto* pInfo = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(pHeader));
        if ((pInfo->item.mask & LVIF_TEXT) != 0 && pInfo->item.cchTextMax > 0) {
            m_cellBuffer = CellText(pInfo->item.iItem, pInfo->item.iSubItem);
            lstrcpynW(pInfo->item.pszText, m_cellBuffer.c_str(), pInfo->item.cchTextMax);
        }
        return true;
    }
    case LVN_GETINFOTIPW: {
        // The reason of a row's mark, as its tooltip.
        auto* pTip = reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(pHeader));
        m_tipBuffer = FromUtf8(m_pModel->RowNote(pTip->iItem).c_str());
        if (pTip->cchTextMax > 0) {
            lstrcpynW(pTip->pszText, m_tipBuffer.c_str(), pTip->cchTextMax);
        }
        return true;
    }
    case NM_CUSTOMDRAW:
        *pResult = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(pHeader)));
        return true;
    default:
        return false;
    }
}
