#pragma once
// The Active Alarms dialog (DIALOG 178): the node's active alarms in a list,
// and the detail of one alarm.
#include <QtWidgets/QTreeWidget>

#include "node/ActiveAlarm.h"
#include "shell/ListDialog.h"

class QPushButton;

namespace k71q::shell {

class CActiveAlarmsDlg : public CListDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 178;
    static constexpr int kAlarmList = 1335, kDetailList = 1420, kDetailButton = 1, kCloseButton = 2,
                         kRefreshButton = 3;

    CActiveAlarmsDlg(node::CActiveAlarmManager& manager, QWidget* parent = nullptr);
    ~CActiveAlarmsDlg() override;

    void Redisplay() override;
    void OnOK();
    void OnRefresh();
    void OnColumnClick(int column);
    void OnClick(QTreeWidgetItem* item);
    void OnDblClk(QTreeWidgetItem* item);
    // Enter is the dialog's OK: it never closes the dialog.
    void accept() override { OnOK(); }

    QTreeWidget* AlarmList() const { return m_list; }
    QTreeWidget* DetailList() const { return m_detail; }
    QPushButton* DetailButton() const { return m_detailButton; }
    QPushButton* RefreshButton() const { return m_refreshButton; }
    bool IsRefreshing() const { return m_refreshing; }
    bool IsDetailShown() const { return m_detailShown; }

    // The first dialog of a run waits for the table's first walk.
    static void ResetFirstOpening();

protected:
    // The end of an earlier dialog's walk only redraws this one.
    void OnWalkOk() override { TakeWalkEnd(m_manager, m_refreshing); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowDetail();

    node::CActiveAlarmManager& m_manager;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_detail = nullptr;
    QPushButton* m_detailButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    bool m_refreshing = false;
    bool m_detailShown = false;
    int m_sortColumn = 0;
    int m_lastClicked = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// Registers the dialog as the list dialog of the active alarm table.
void RegisterActiveAlarmsDialog();

// The menu commands of the tool windows (Active Alarms 32852, Event Viewer
// 32861): true when `id` is one of them and it was run.
// The Event Viewer is kept below `frame`.
bool IsToolWindowCommand(int id);
bool RunToolWindowCommand(int id, QWidget* frame = nullptr);

}  // namespace k71q::shell
