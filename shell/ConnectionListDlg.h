#pragma once
// "Connections" (DIALOG 2009): the node's connection table with both end
// points of every connection. The table is walked on the request thread;
// so are the reads of each connection's end-A link for the PRI column, which
// run after the walk while the list is open. The GUI thread sends nothing.
#include <QtWidgets/QTreeWidget>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "node/Connection.h"
#include "shell/ListDialog.h"

class QLabel;
class QPushButton;

namespace k71q::pages {
class CColumnHeadings;
}

namespace k71q::shell {

class CMainFrame;

class CConnectionListDlg : public CListDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 2009;
    static constexpr int kList = 1055, kShowButton = 1, kCloseButton = 2, kRefreshButton = 3;
    static constexpr int kColumns = 13;

    CConnectionListDlg(node::CConnectionManager& manager, CMainFrame* frame, QWidget* parent = nullptr);
    ~CConnectionListDlg() override;

    void Redisplay() override;
    void OnOK();
    void OnCancel();
    void OnRefresh();
    void OnColumnClick(int column);
    void OnDblClk();
    // Enter is Show Connection; Escape and the close box are Close.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    QTreeWidget* List() const { return m_list; }
    QPushButton* ShowButton() const { return m_showButton; }
    QPushButton* RefreshButton() const { return m_refreshButton; }
    bool IsRefreshing() const { return m_refreshing; }
    int SortColumn() const { return m_sortColumn; }

protected:
    void OnWalkOk() override { TakeWalkEnd(m_manager, m_refreshing); }
    void resizeEvent(QResizeEvent* event) override;

private:
    // The row of headings over the list's column groups, just above the list.
    void PlaceHeadings();
    // What the request thread read for the PRI column, by connection id.
    struct Priorities {
        std::mutex lock;
        std::map<std::uint32_t, int> serviceClass;
        std::atomic<bool> open{true};
    };
    void ReadPriorities();
    void EndRefreshing();

    node::CConnectionManager& m_manager;
    node::ObjectRef m_managerRef;
    CMainFrame* m_frame;
    std::shared_ptr<Priorities> m_priorities = std::make_shared<Priorities>();
    QTreeWidget* m_list = nullptr;
    QPushButton* m_showButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    pages::CColumnHeadings* m_headings = nullptr;
    int m_sortColumn = 0;
    bool m_refreshing = false;
};

// Registers the dialog as the list dialog of the connection table (MIB group 6).
void RegisterConnectionListDialog(CMainFrame* frame);
// Show Connections (32771): the long-operation question, then the list.
void RunShowConnections(CMainFrame* frame, int& showWarning);

}  // namespace k71q::shell
