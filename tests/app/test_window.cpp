// The main window's own plumbing against a client that sends nothing: its buttons, keys and
// menus reach the window model, the list renders the model's rows, the dialogs and boxes
// carry what the model asks and tells. The flows themselves are the model's (tests/front).

#include "AboutDlg.h"
#include "AssignDlg.h"
#include "ErrMsg.h"
#include "ListCtrlEx.h"
#include "PasswordDlg.h"
#include "PlanDlg.h"
#include "ScoutcamDlg.h"
#include "SerialDlg.h"
#include "SetAddrDlg.h"
#include "SubnetSectDlg.h"
#include "WaitDlg.h"
#include "IpAddressCtrl.h"
#include "common/common_util.h"
#include "fake_client.h"
#include "front/front_export.h"
#include "freed_memory.h"
#include "ui_script.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QTableView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <arpa/inet.h>

namespace {

uint32_t Host(const char* ip) {
    return ntohl(inet_addr(ip));
}

QString Cell(CScoutcamDlg& dlg, int row, int column) {
    return dlg.List()->CellText(row, column);
}

QStringList Column(CScoutcamDlg& dlg, int column) {
    QStringList cells;
    for (int row = 0; row < dlg.List()->RowCount(); ++row) {
        cells << Cell(dlg, row, column);
    }
    return cells;
}

// The device menu's items, a separator before those for the selected rows and the list.
const QStringList kDeviceMenuItems = {"&Edit Network Address...", "&Restore Device Password...",
                                      "&Browse Web Page",         "",
                                      "&Assign Addresses...",     "&Import Plan...",
                                      "E&xport List..."};

// Types the path into a file dialog's name field and presses Enter.
void TypeFileName(QFileDialog* dlg, const QString& path) {
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit != nullptr);
    edit->clear();
    QTest::keyClicks(edit, path);
    QTest::keyClick(edit, Qt::Key_Return);
}

QRect CellRect(CListCtrlEx* list, int row, int column) {
    return list->visualRect(list->model()->index(row, column));
}

QString CountText(CScoutcamDlg& dlg) {
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("Total:") && label->geometry().left() > 40 &&
            label->geometry().top() > dlg.height() / 2) {
            return label->text();
        }
    }
    return QString();
}

// Catches the URLs that the window hands to the browser.
class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsEmptyAndSendsNothing();
    void searchesStartFromTheButtonsAndEnter();
    void sortingByHeaderClicksAndRowColours();
    void contextMenuOnRowsOnly();
    void menuKeysOpenTheSelectedRowsMenu();
    void severalRowsAreSelectedAndCopied();
    void assignAddressesRunsAPlanFromTheMenu();
    void importPlanAndExportListThroughTheirFileDialogs();
    void browseWithoutBrowserSaysSo();
    void keyboardOrderAndNames();
    void editAddressThroughItsDialogAndTheWaitWindow();
    void secretsLeaveNoCopyInReleasedMemory();
    void aboutBoxFromTheWindowMenu();
    void quitClosesTheWindow();
    void liveBoxAndAnnouncedDevices();

private:
    // Runs an Auto Search in which the client answers with the records; Enter in the list
    // starts it when byEnter is set, else the button.
    void AutoSearch(const std::vector<CDiscoveryBean>& records, bool byEnter = false);
    // The menu key on the list, as Qt sends it for a real key press.
    void MenuKey();
    // Right-clicks the row (or the point below the last row for -1); when item is given, the
    // menu step comes first in the script, else the test has queued it.
    void RightClick(int row, const QString& item, QStringList* pItems = nullptr);

    CFakeClient* m_client = nullptr;
    CScoutcamDlg* m_dlg = nullptr;
    CUiScript* m_script = nullptr;
};

void TestWindow::init() {
    m_client = new CFakeClient;
    m_dlg = new CScoutcamDlg(m_client);
    m_script = new CUiScript;
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
}

void TestWindow::cleanup() {
    delete m_script;
    delete m_dlg;
    delete m_client;
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestWindow::AutoSearch(const std::vector<CDiscoveryBean>& records, bool byEnter) {
    QSignalSpy finished(m_dlg, &CScoutcamDlg::SearchFinished);
    if (byEnter) {
        m_dlg->List()->setFocus();
        QTest::keyClick(m_dlg->List(), Qt::Key_Return);
    } else {
        Button(m_dlg, QStringLiteral("Auto Search"))->click();
    }
    QVERIFY(m_client->Attached());
    QVERIFY(CurrentWait());
    QCOMPARE(CurrentWait()->Text(), QStringLiteral("Searching devices..."));
    m_client->Deliver(records);
    QVERIFY(finished.wait(CScoutcamModel::kSearchWindowMs + 3000));
    // Live on (as the window opens), the window keeps listening for announcements.
    QCOMPARE(m_client->Attached(), m_dlg->Model().Live());
    QVERIFY(CurrentWait() == nullptr);
}

void TestWindow::RightClick(int row, const QString& item, QStringList* pItems) {
    CListCtrlEx* list = m_dlg->List();
    QPoint pos;
    if (row >= 0) {
        pos = CellRect(list, row, 1).center();
    } else {
        pos = QPoint(20, list->viewport()->height() - 5);
    }
    if (row >= 0 && !item.isEmpty()) {
        m_script->ChooseMenu(item, pItems);
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &event);
}

void TestWindow::MenuKey() {
    CListCtrlEx* list = m_dlg->List();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            list->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list, &event);
}

void TestWindow::startsEmptyAndSendsNothing() {
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Scoutcam"));
    QCOMPARE(m_dlg->List()->RowCount(), 0);
    QCOMPARE(CountText(*m_dlg), QStringLiteral("0"));
    QVERIFY(m_client->Searches().empty());
    QVERIFY(m_dlg->Model().Live());
    QVERIFY(m_client->Attached());  // announcements are listed before the first search
    QStringList titles;
    for (int c = 0; c < kListColumnCount; ++c) {
        titles << m_dlg->List()->model()->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, (QStringList{"", "IP Address", "Type", "Serial Number", "Physical Address",
                                  "Version", "Interface"}));
    QVERIFY(m_dlg->List()->isColumnHidden(0));
    QCOMPARE(m_dlg->List()->columnWidth(1), 120);
    QCOMPARE(m_dlg->List()->columnWidth(3), 200);
    QVERIFY(Button(m_dlg, QStringLiteral("Auto Search"))->isDefault());
    QVERIFY(Button(m_dlg, QStringLiteral("Exact Search...")));
    QVERIFY(Button(m_dlg, QStringLiteral("Quit")));
    // The last column fills the list.
    CListCtrlEx* list = m_dlg->List();
    QHeaderView* header = list->horizontalHeader();
    QCOMPARE(header->sectionViewportPosition(6) + header->sectionSize(6),
             list->viewport()->width());
}

void TestWindow::searchesStartFromTheButtonsAndEnter() {
    AutoSearch({TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01"),
                TypedDevice("198.18.0.11", "IPC-B", "SN-B", "abc")});
    QCOMPARE(m_client->Searches().back(), std::make_pair(0u, 0u));
    QCOMPARE(Column(*m_dlg, 1), (QStringList{"198.18.0.10", "198.18.0.11"}));
    QCOMPARE(Column(*m_dlg, 4), (QStringList{"00-12-AB-CD-EF-01", "AB-C"}));
    QCOMPARE(CountText(*m_dlg), QStringLiteral("2"));

    // Enter in the list starts the default button's search; one that finds nothing says so.
    QString text;
    m_script->AnswerBox(&text);
    AutoSearch({}, true);
    QVERIFY(m_script->WaitDone());
    QCOMPARE(text, LoadResString(IDS_NO_DEVICE));
    QCOMPARE(m_dlg->List()->RowCount(), 0);
    QCOMPARE(CountText(*m_dlg), QStringLiteral("0"));

    // Exact Search asks for the range in its dialog and probes that range.
    m_script->OnModal<CSubnetSectDlg>([](CSubnetSectDlg* dlg) {
        dlg->BeginCtrl()->SetAddress(Host("198.18.0.10"));
        dlg->EndCtrl()->SetAddress(Host("198.18.0.20"));
        Button(dlg, QStringLiteral("OK"))->click();
    });
    QSignalSpy finished(m_dlg, &CScoutcamDlg::SearchFinished);
    Button(m_dlg, QStringLiteral("Exact Search..."))->click();
    QVERIFY(m_script->WaitDone());
    QCOMPARE(m_client->Searches().back(), std::make_pair(Host("198.18.0.10"), Host("198.18.0.20")));
    m_client->Deliver({TypedDevice("198.18.0.9", "t", "below", "1"),
                       TypedDevice("198.18.0.15", "t", "inside", "7")});
    m_script->AnswerBox(nullptr);  // none would be an error: one row is listed
    QVERIFY(finished.wait(CScoutcamModel::kSearchWindowMs + 3000));
    QCOMPARE(Column(*m_dlg, 3), QStringList{"inside"});
    QCOMPARE(m_dlg->Model().Mode(), CScoutcamModel::SEARCH_EXACT);
}

void TestWindow::sortingByHeaderClicksAndRowColours() {
    AutoSearch({TypedDevice("192.168.1.9", "b", "S9", "09"),
                TypedDevice("192.168.1.10", "B", "S10", "10"),
                TypedDevice("10.0.0.1", "a", "S1", "01")});
    CListCtrlEx* list = m_dlg->List();
    QHeaderView* header = list->horizontalHeader();
    auto clickHeader = [header](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    auto rowColours = [list]() {
        const std::vector<int> selected = list->SelectedRows();
        list->clearSelection();
        list->setCurrentIndex(QModelIndex());
        QImage shot = list->viewport()->grab().toImage();
        list->SelectRows(selected);
        QList<QColor> colours;
        for (int row = 0; row < list->RowCount(); ++row) {
            QRect cell = CellRect(list, row, 5);
            colours << QColor(shot.pixel(cell.right() - 3, cell.center().y()));
        }
        return colours;
    };
    const QList<QColor> alternating{QColor(248, 252, 255), QColor(234, 238, 241),
                                    QColor(248, 252, 255)};
    QCOMPARE(rowColours(), alternating);

    // The model sorts (tests/front); the header shows its mark, the selection follows the
    // device, and colours go by index whatever the order.
    list->selectRow(1);  // 192.168.1.10
    clickHeader(1);
    QCOMPARE(Column(*m_dlg, 1), (QStringList{"10.0.0.1", "192.168.1.9", "192.168.1.10"}));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(list->SelectedRows(), std::vector<int>{2});
    QCOMPARE(rowColours(), alternating);
    clickHeader(1);
    QCOMPARE(Column(*m_dlg, 1), (QStringList{"192.168.1.10", "192.168.1.9", "10.0.0.1"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(list->SelectedRows(), std::vector<int>{0});
    QCOMPARE(QString::fromStdString(m_dlg->Model().RecordOfRow(0)->m_serialNo),
             QStringLiteral("S10"));
    // A new search puts the mark back on the order of arrival.
    AutoSearch({TypedDevice("192.168.1.9", "b", "S9", "09")});
    QCOMPARE(header->sortIndicatorSection(), 0);
    QVERIFY(list->isColumnHidden(0));
}

void TestWindow::contextMenuOnRowsOnly() {
    AutoSearch({TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
                TypedDevice("198.18.0.11", "IPC", "SN-2", "02")});
    CUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");

    // Below the last row: no menu.
    RightClick(-1, QString());
    QVERIFY(m_dlg->List()->SelectedRows().empty());
    QVERIFY(QApplication::activePopupWidget() == nullptr);

    QStringList items;
    RightClick(1, QStringLiteral("Browse Web Page"), &items);
    QVERIFY(m_script->WaitDone());
    QCOMPARE(items, kDeviceMenuItems);
    QCOMPARE(m_dlg->List()->SelectedRows(), std::vector<int>{1});
    QTRY_COMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls[0].toString(), QStringLiteral("http://198.18.0.11"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QVERIFY(m_client->Requests().empty());
}

void TestWindow::severalRowsAreSelectedAndCopied() {
    const std::vector<CDiscoveryBean> devices = {TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
                                                 TypedDevice("198.18.0.11", "IPC", "SN-2", "02"),
                                                 TypedDevice("198.18.0.12", "IPC", "SN-3", "03"),
                                                 TypedDevice("198.18.0.13", "IPC", "SN-4", "04")};
    AutoSearch(devices);
    CListCtrlEx* list = m_dlg->List();
    QWidget* viewport = list->viewport();
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<int> selected;
    } steps[] = {
        {"a click",
         [&]() { QTest::mouseClick(viewport, Qt::LeftButton, {}, CellRect(list, 0, 1).center()); },
         {0}},
        {"Shift+click",
         [&]() {
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                               CellRect(list, 2, 1).center());
         },
         {0, 1, 2}},
        {"Ctrl+click",
         [&]() {
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                               CellRect(list, 1, 1).center());
         },
         {0, 2}},
        {"Ctrl+A", [&]() { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); }, {0, 1, 2, 3}},
        {"a click, then Shift+Up",
         [&]() {
             QTest::mouseClick(viewport, Qt::LeftButton, {}, CellRect(list, 3, 1).center());
             QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
         },
         {2, 3}},
    };
    for (const Step& step : steps) {
        step.act();
        QVERIFY2(list->SelectedRows() == step.selected, step.name);
    }

    // Ctrl+C: the selected rows as the list shows them, tab-separated.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromUtf8(FormatTabSeparated({devices[2], devices[3]}).c_str()));

    // The menu of a selected row keeps the selection; the commands for one device are off.
    QStringList enabled;
    m_script->Add([&enabled]() -> std::function<void()> {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return {};
        }
        return [menu, &enabled]() {
            for (QAction* a : menu->actions()) {
                if (a->isEnabled() && !a->isSeparator()) {
                    enabled << a->text();
                }
            }
            menu->close();
        };
    });
    RightClick(2, QString());
    QVERIFY(m_script->WaitDone());
    QCOMPARE(enabled, (QStringList{"&Assign Addresses...", "&Import Plan...", "E&xport List..."}));
    QCOMPARE(list->SelectedRows(), (std::vector<int>{2, 3}));
    QVERIFY(m_client->Requests().empty());
}

void TestWindow::assignAddressesRunsAPlanFromTheMenu() {
    std::vector<CDiscoveryBean> devices = {TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
                                           TypedDevice("198.18.0.11", "IPC", "SN-2", "02"),
                                           TypedDevice("198.18.0.12", "IPC", "SN-3", "03")};
    AutoSearch(devices);
    // The search after the run finds the fleet, which the fake moves as it changes them.
    m_client->SetFleet(devices);
    m_client->SetResultFor("SN-2", ERR_DEVICE_BASE + 3);
    CListCtrlEx* list = m_dlg->List();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);

    m_script->ChooseMenu(QStringLiteral("Assign Addresses..."));
    m_script->OnModal<CAssignDlg>([](CAssignDlg* dlg) {
        dlg->FirstCtrl()->SetAddress(Host("198.18.0.100"));
        dlg->MaskCtrl()->SetAddress(Host("255.255.255.0"));
        QTest::mouseClick(Button(dlg, QStringLiteral("OK")), Qt::LeftButton);
    });
    QStringList readyStates;
    QString readyStatus;
    m_script->OnModal<CPlanDlg>([&](CPlanDlg* plan) {
        for (int row = 0; row < plan->Table()->model()->rowCount(); ++row) {
            readyStates << plan->Table()->model()->index(row, PLAN_COL_IP).data().toString() + " " +
                               plan->Table()->model()->index(row, PLAN_COL_STATE).data().toString();
        }
        readyStatus = plan->Status()->text();
        QVERIFY(!plan->CancelButton()->isEnabled());
        QTest::mouseClick(plan->SendButton(), Qt::LeftButton);
    });
    m_script->OnModal<CPasswordDlg>([](CPasswordDlg* dlg) {
        QTest::keyClicks(dlg->PasswordEdit(), QStringLiteral("secret"));
        QTest::keyClick(dlg->PasswordEdit(), Qt::Key_Return);
    });
    QStringList endStates;
    QString summary;
    int progress = -1;
    QStringList listed;
    const QString path = QDir::temp().filePath(QStringLiteral("scoutcam_test_plan.csv"));
    QFile::remove(path);
    m_script->Add([&]() -> std::function<void()> {
        auto* plan = qobject_cast<CPlanDlg*>(QApplication::activeModalWidget());
        if (!plan || plan->Model().Phase() != PLAN_PHASE_ENDED) {
            return {};
        }
        return [&, plan]() {
            for (int row = 0; row < plan->Table()->model()->rowCount(); ++row) {
                endStates << plan->Table()->model()->index(row, PLAN_COL_STATE).data().toString();
            }
            summary = plan->Status()->text();
            progress = plan->Progress()->value();
            listed = Column(*m_dlg, 1);
            QTest::mouseClick(plan->SaveButton(), Qt::LeftButton);
        };
    });
    m_script->OnModal<QFileDialog>([path](QFileDialog* dlg) { TypeFileName(dlg, path); });
    m_script->OnModal<CPlanDlg>([](CPlanDlg* plan) {
        QTest::mouseClick(Button(plan, QStringLiteral("Close")), Qt::LeftButton);
    });
    RightClick(0, QString());
    QVERIFY(m_script->WaitDone());

    QCOMPARE(readyStates,
             (QStringList{"198.18.0.100 ready", "198.18.0.101 ready", "198.18.0.102 ready"}));
    QCOMPARE(readyStatus,
             QStringLiteral("3 of 3 devices ready. Nothing is sent until you confirm."));
    QCOMPARE(endStates, (QStringList{"Succeed", "Device password error.", "Succeed"}));
    QCOMPARE(summary, QStringLiteral("2 changed, 1 refused, 0 no answer"));
    QCOMPARE(progress, 3);
    QCOMPARE(listed, (QStringList{"198.18.0.100", "198.18.0.11", "198.18.0.102"}));
    const std::vector<CFakeClient::Request> requests = m_client->Requests();
    QCOMPARE(requests.size(), size_t(3));
    UserInfo expected;
    QCOMPARE(Text2CipherString(CSecretText("secret"), expected.m_authCode), 0);
    for (const CFakeClient::Request& request : requests) {
        QCOMPARE(request.authCode, std::string(expected.m_authCode.View()));
    }
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(
        saved.readAll().contains("198.18.0.11,198.18.0.101,255.255.255.0,0.0.0.0,Device "
                                 "password error."));
    saved.close();
    QFile::remove(path);
}

void TestWindow::importPlanAndExportListThroughTheirFileDialogs() {
    AutoSearch({TypedDevice("198.18.0.10", "IPC", "SN-1", "0012abcdef01"),
                TypedDevice("198.18.0.11", "IPC", "SN-2", "0012abcdef02")});
    const QString planPath = QDir::temp().filePath(QStringLiteral("scoutcam_test_import.csv"));
    {
        QFile plan(planPath);
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.write(
            "mac,ip,mask,gateway\n00:12:ab:cd:ef:02,198.18.0.50,255.255.255.0,\n"
            "serial,,,\n");
    }
    // A refused file says why, line by line, and opens no plan.
    QString refusal;
    m_script->ChooseMenu(QStringLiteral("Import Plan..."));
    m_script->OnModal<QFileDialog>([planPath](QFileDialog* dlg) { TypeFileName(dlg, planPath); });
    m_script->AnswerBox(&refusal);
    RightClick(0, QString());
    QVERIFY(m_script->WaitDone());
    QVERIFY2(refusal.startsWith(QStringLiteral("The plan file ") + planPath +
                                QStringLiteral(" is refused:\n")),
             qPrintable(refusal));
    {
        QFile plan(planPath);
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.write("mac,ip,mask,gateway\n00:12:ab:cd:ef:02,198.18.0.50,255.255.255.0,\n");
    }
    QStringList rows;
    m_script->ChooseMenu(QStringLiteral("Import Plan..."));
    m_script->OnModal<QFileDialog>([planPath](QFileDialog* dlg) { TypeFileName(dlg, planPath); });
    m_script->OnModal<CPlanDlg>([&rows](CPlanDlg* plan) {
        QAbstractItemModel* model = plan->Table()->model();
        for (int c = 0; c < PLAN_COL_COUNT; ++c) {
            rows << model->index(0, c).data().toString();
        }
        QTest::keyClick(plan, Qt::Key_Escape);
    });
    RightClick(0, QString());
    QVERIFY(m_script->WaitDone());
    QCOMPARE(rows, (QStringList{"SN-2", "00-12-AB-CD-EF-02", "198.18.0.11", "198.18.0.50",
                                "255.255.255.0", "0.0.0.0", "ready"}));
    QFile::remove(planPath);

    // Export List: the format follows the type chosen.
    const QString exportPath = QDir::temp().filePath(QStringLiteral("scoutcam_test_export"));
    QFile::remove(exportPath + QStringLiteral(".json"));
    m_script->ChooseMenu(QStringLiteral("Export List..."));
    m_script->OnModal<QFileDialog>([exportPath](QFileDialog* dlg) {
        dlg->selectNameFilter(QStringLiteral("JSON files (*.json)"));
        TypeFileName(dlg, exportPath + QStringLiteral(".json"));
    });
    RightClick(1, QString());
    QVERIFY(m_script->WaitDone());
    QFile exported(exportPath + QStringLiteral(".json"));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(),
             QByteArray::fromStdString(FormatJson(m_dlg->Model().ListedDevices(), false)));
    exported.close();
    QFile::remove(exportPath + QStringLiteral(".json"));
    QVERIFY(m_client->Requests().empty());
}

void TestWindow::menuKeysOpenTheSelectedRowsMenu() {
    AutoSearch({TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
                TypedDevice("198.18.0.11", "IPC", "SN-2", "02"),
                TypedDevice("198.18.0.12", "IPC", "SN-3", "03")});
    CListCtrlEx* list = m_dlg->List();
    CUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");

    // Without a selected row the menu key opens the window's menu, which has the about box.
    list->clearSelection();
    QStringList items;
    m_script->ChooseMenu(QString(), &items);
    MenuKey();
    QVERIFY(m_script->WaitDone());
    QCOMPARE(items, QStringList{"About Scoutcam(&A)..."});

    // The menu key on a selected row: that row's device menu.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellRect(list, 1, 1).center());
    items.clear();
    m_script->ChooseMenu(QStringLiteral("Browse Web Page"), &items);
    MenuKey();
    QVERIFY(m_script->WaitDone());
    QCOMPARE(items, kDeviceMenuItems);
    QCOMPARE(m_dlg->List()->SelectedRows(), std::vector<int>{1});
    QTRY_COMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls[0].toString(), QStringLiteral("http://198.18.0.11"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    // Shift+F10 does the same; the arrow keys choose the row.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QString presetIp;
    m_script->ChooseMenu(QStringLiteral("Edit Network Address..."));
    m_script->OnModal<CSetAddrDlg>([&presetIp](CSetAddrDlg* dlg) {
        presetIp = QString::number(dlg->IpCtrl()->GetAddress());
        Button(dlg, QStringLiteral("Cancel"))->click();
    });
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(m_script->WaitDone());
    QCOMPARE(m_dlg->List()->SelectedRows(), std::vector<int>{2});
    QCOMPARE(presetIp, QString::number(Host("198.18.0.12")));
    QVERIFY(m_client->Requests().empty());
}

void TestWindow::browseWithoutBrowserSaysSo() {
    // The offscreen platform starts no browser, and no handler is set.
    AutoSearch({TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
                TypedDevice("198.18.0.11", "IPC", "SN-2", "02")});
    QString text;
    m_script->ChooseMenu(QStringLiteral("Browse Web Page"));
    m_script->AnswerBox(&text);
    RightClick(1, QString());
    QVERIFY(m_script->WaitDone());
    QCOMPARE(text, QStringLiteral("Cannot start a browser for http://198.18.0.11."));
}

void TestWindow::keyboardOrderAndNames() {
    AutoSearch({TypedDevice("198.18.0.10", "IPC", "SN-1", "01"),
                TypedDevice("198.18.0.11", "IPC", "SN-2", "02")});
    CListCtrlEx* list = m_dlg->List();
    QPushButton* autoButton = Button(m_dlg, QStringLiteral("Auto Search"));
    QPushButton* exactButton = Button(m_dlg, QStringLiteral("Exact Search..."));
    QPushButton* quitButton = Button(m_dlg, QStringLiteral("Quit"));
    auto* liveBox = m_dlg->findChild<QCheckBox*>();
    QVERIFY(liveBox != nullptr);
    // The list is one stop, however many rows it has; Shift+Tab goes back.
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    list->setFocus();
    const QList<QWidget*> order{liveBox, autoButton, exactButton, quitButton, list};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(list, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), quitButton);
    // The arrow keys move within the list.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));

    QCOMPARE(list->accessibleName(), QStringLiteral("Device list"));
    QCOMPARE(autoButton->text(), QStringLiteral("&Auto Search"));
    QCOMPARE(exactButton->text(), QStringLiteral("&Exact Search..."));
    QCOMPARE(quitButton->text(), QStringLiteral("&Quit"));
    // Alt+E opens the range dialog.
    m_script->OnModal<CSubnetSectDlg>(
        [](CSubnetSectDlg* dlg) { Button(dlg, QStringLiteral("Cancel"))->click(); });
    QTest::keyClick(list, Qt::Key_E, Qt::AltModifier);
    QVERIFY(m_script->WaitDone());
}

void TestWindow::editAddressThroughItsDialogAndTheWaitWindow() {
    const CDiscoveryBean device =
        TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01", "V7", 1);
    AutoSearch({device});
    CDiscoveryBean moved = device;
    moved.m_ipAddr = "198.18.0.50";
    m_client->SetFleet({moved});  // the device answers at its new address
    m_client->Hold();
    QSignalSpy done(m_dlg, &CScoutcamDlg::CommandFinished);
    QString presetIp;
    QString result;
    m_script->ChooseMenu(QStringLiteral("Edit Network Address..."));
    m_script->OnModal<CSetAddrDlg>([&presetIp](CSetAddrDlg* dlg) {
        presetIp = QString::number(dlg->IpCtrl()->GetAddress());
        QLineEdit* field = dlg->IpCtrl()->findChild<QLineEdit*>(QStringLiteral("field3"));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("50"));  // 198.18.0.50; the mask follows
        dlg->GatewayCtrl()->SetAddress(Host("198.18.0.1"));
        dlg->PasswordEdit()->setText(QStringLiteral("pw"));
        Button(dlg, QStringLiteral("OK"))->click();
    });
    m_script->AnswerBox(&result);
    RightClick(0, QString());
    QVERIFY(QTest::qWaitFor([this]() { return m_client->RequestWaiting(); }, 5000));
    QCOMPARE(presetIp, QString::number(Host("198.18.0.10")));
    // While the device is asked, the wait window is up and blocks the main window.
    QVERIFY(CurrentWait());
    QCOMPARE(CurrentWait()->Text(), QStringLiteral("Being Modified..."));
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(CurrentWait()));
    QVERIFY(m_dlg->Model().CommandRunning());
    m_client->Release();
    QVERIFY(done.wait(5000));
    QVERIFY(m_script->WaitDone());
    QCOMPARE(result, QStringLiteral("Succeed: the device answers at 198.18.0.50 (subnet mask "
                                    "255.255.255.0, default gateway 198.18.0.1)."));
    QCOMPARE(done[0][0].toInt(), 0);

    // What was typed reached the request.
    auto requests = m_client->Requests();
    QCOMPARE(requests.size(), size_t(1));
    const CFakeClient::Request& r = requests[0];
    CSecretText cipher;
    QCOMPARE(Text2CipherString(CSecretText("pw"), cipher), 0);
    QVERIFY(r.authCode == cipher.View());
    QCOMPARE(QString::fromStdString(r.newAddr.m_ipAddr), QStringLiteral("198.18.0.50"));
    QCOMPARE(QString::fromStdString(r.newAddr.m_mask), QStringLiteral("255.255.255.0"));
    QCOMPARE(QString::fromStdString(r.newAddr.m_gateway), QStringLiteral("198.18.0.1"));

    // The row shows the new address; its other cells and the stored record stay.
    QCOMPARE(Cell(*m_dlg, 0, 1), QStringLiteral("198.18.0.50"));
    QCOMPARE(Cell(*m_dlg, 0, 4), QStringLiteral("00-12-AB-CD-EF-01"));
    QCOMPARE(Cell(*m_dlg, 0, 5), QStringLiteral("V7"));
    QCOMPARE(QString::fromStdString(m_dlg->Model().RecordOfRow(0)->m_ipAddr),
             QStringLiteral("198.18.0.50"));
    QVERIFY(!m_dlg->Model().CommandRunning());
    QVERIFY(CurrentWait() == nullptr);
}

void TestWindow::secretsLeaveNoCopyInReleasedMemory() {
    AutoSearch({TypedDevice("198.18.0.10", "IPC-A", "SN-A", "0012abcdef01")});
    const QString password = QStringLiteral("a password long enough for the heap, 49 bytes");
    const QString serialCode = QStringLiteral("SERIAL-CODE-0123456789-ABCDEFGHIJ");
    CSecretText cipher;
    QCOMPARE(Text2CipherString(CSecretText(password.toStdString()), cipher), 0);
    const std::string plain = password.toStdString();
    const std::string code = serialCode.toStdString();
    std::vector<std::string> pieces = {plain.substr(0, 8),
                                       plain.substr(plain.size() - 8),
                                       std::string(cipher.View().substr(0, 8)),
                                       std::string(cipher.View().substr(cipher.Size() - 8)),
                                       code.substr(0, 8),
                                       code.substr(code.size() - 8)};
    const struct {
        const char* item;
        QString typed;
    } commands[] = {{"Edit Network Address...", password},
                    {"Restore Device Password...", serialCode}};
    for (const auto& command : commands) {
        bool emptied = false;
        int hits = 0;
        {
            CFreedMemoryWatch watch(pieces);
            QSignalSpy done(m_dlg, &CScoutcamDlg::CommandFinished);
            QString result;
            m_script->ChooseMenu(QString::fromLatin1(command.item));
            auto type = [&emptied, &command](QLineEdit* edit) {
                QObject::connect(edit, &QLineEdit::textChanged,
                                 [&emptied](const QString& text) { emptied = text.isEmpty(); });
                QTest::keyClicks(edit, command.typed);
            };
            if (command.typed == password) {
                m_script->OnModal<CSetAddrDlg>([&type](CSetAddrDlg* dlg) {
                    dlg->MaskCtrl()->SetAddress(Host("255.255.0.0"));
                    type(dlg->PasswordEdit());
                    Button(dlg, QStringLiteral("OK"))->click();
                });
            } else {
                m_script->OnModal<CSerialDlg>([&type](CSerialDlg* dlg) {
                    type(dlg->SerialEdit());
                    Button(dlg, QStringLiteral("OK"))->click();
                });
            }
            m_script->AnswerBox(&result);
            RightClick(0, QString());
            QVERIFY(done.wait(5000));
            QVERIFY(m_script->WaitDone());
            QVERIFY2(result.startsWith(QStringLiteral("Succeed")), qPrintable(result));
            hits = watch.Hits();
        }
        QCOMPARE(hits, 0);
        QVERIFY(emptied);
    }
    const std::vector<CFakeClient::Request> requests = m_client->Requests();
    QCOMPARE(requests.size(), size_t(2));
    QVERIFY(requests[0].authCode == cipher.View());
    QVERIFY(requests[1].serialCode == code);
}

void TestWindow::aboutBoxFromTheWindowMenu() {
    QString version;
    QStringList items;
    m_script->ChooseMenu(QStringLiteral("About Scoutcam(A)..."), &items);
    m_script->OnModal<CAboutDlg>([&version](CAboutDlg* dlg) {
        version = dlg->VersionLabel()->text();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    const QPoint pos(20, m_dlg->height() - 5);  // beside the count, outside the list
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_dlg->mapToGlobal(pos));
    QApplication::sendEvent(m_dlg, &event);
    QVERIFY(m_script->WaitDone());
    QCOMPARE(items, QStringList{"About Scoutcam(&A)..."});
    QCOMPARE(version, QStringLiteral("1.0.2(D001SP02)"));
}

void TestWindow::quitClosesTheWindow() {
    QSignalSpy finished(m_dlg, &QDialog::finished);
    Button(m_dlg, QStringLiteral("Quit"))->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
    QVERIFY(!m_dlg->isVisible());
    m_dlg->show();
    QTest::keyClick(m_dlg, Qt::Key_Escape);
    QCOMPARE(finished.count(), 2);
}

SCOUTCAM_TEST_MAIN(TestWindow)
// The Live box by mouse and by its mnemonic; announced devices join the list and leave it
// greyed, between searches.
void TestWindow::liveBoxAndAnnouncedDevices() {
    auto* liveBox = m_dlg->findChild<QCheckBox*>();
    QVERIFY(liveBox != nullptr);
    QVERIFY(liveBox->isChecked());
    QTest::mouseClick(liveBox, Qt::LeftButton);
    QVERIFY(!m_dlg->Model().Live());
    QVERIFY(!m_client->Attached());
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg));
    QTest::keyClick(m_dlg, Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(liveBox->isChecked());  // a mnemonic clicks after a short show of the press
    QVERIFY(m_dlg->Model().Live());
    QVERIFY(m_client->Attached());

    CDiscoveryBean hello = TypedDevice("198.18.0.10", "IPC", "SN-1", "01");
    hello.m_endpoint = "urn:uuid:1";
    hello.m_kind = RECORD_HELLO;
    m_client->Deliver({hello});
    QTRY_COMPARE(m_dlg->List()->RowCount(), 1);
    QCOMPARE(CountText(*m_dlg), QStringLiteral("1"));
    const QModelIndex cell = m_dlg->List()->model()->index(0, 1);
    QCOMPARE(cell.data().toString(), QStringLiteral("198.18.0.10"));
    const QColor text = cell.data(Qt::ForegroundRole).value<QColor>();

    CDiscoveryBean bye;
    bye.m_endpoint = "urn:uuid:1";
    bye.m_kind = RECORD_BYE;
    m_client->Deliver({bye});
    QTRY_COMPARE(CountText(*m_dlg), QStringLiteral("0 present, 1 left"));
    QVERIFY(cell.data(Qt::ForegroundRole).value<QColor>() != text);
    QVERIFY(cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Left at ")));
}

#include "test_window.moc"
