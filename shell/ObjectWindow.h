#pragma once
// The window of one managed object: an MDI child frame, the document that
// names the object and the view with one tab per object page. The view is
// attached to the object, so the request thread polls it and posts
// "Redisplay" (32781) and the close command (57602) to the view.
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "node/UiHost.h"
#include "pages/ObjectPage.h"
#include "shell/QtAdapters.h"

class QMdiArea;
class QTabWidget;

namespace k71q::shell {

class CMainFrame;
class CPelmView;

inline constexpr int kCmdCreateTemplate = 32850;
inline constexpr int kCmdUseTemplate = 32851;

// One tab: hosts an object page, created on its first activation. A tab
// smaller than its page scrolls it, so the tabs above stay in view.
class CPelmPage : public QScrollArea {
    Q_OBJECT
public:
    CPelmPage(std::unique_ptr<pages::CObjectPage> page, node::ObjectRef object, QWidget* parent = nullptr);
    ~CPelmPage() override;
    bool OnSetActive();
    void OnKillActive();
    pages::CObjectPage* Page() const { return m_page.get(); }
    bool Created() const { return m_created; }
    // The sheet sizes itself to its largest page, created or not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The room the page needs: a page that fills its tab takes any room the
    // tab has, so its size tells the tab's room and only its minimum its need.
    QSize PageNeed() const;
    // How much larger the tab must get to show its page whole (0 where it does).
    QSize Shortfall() const;

signals:
    // The page took another size (its controls, once built or filled).
    void PageResized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    node::ObjectRef m_object;  // the page's object lives at least as long as the tab
    std::unique_ptr<pages::CObjectPage> m_page;
    bool m_created = false;
};

// The document: the object shown (held by the view's display count).
class CPelmDoc {
public:
    explicit CPelmDoc(CPelmView* view) : m_view(view) {}
    void SetObject(node::CManagedObject* object);
    node::CManagedObject* Object() const { return m_object; }
    const std::string& Title() const { return m_title; }
    CPelmView* View() const { return m_view; }
    // In this window with the flag, else in a new one. False for null.
    bool ShowObject(node::ObjectRef object, bool inThisWindow);
    void ShowInNewWindow(node::ObjectRef object);
    bool ShowObjectById(int connectionId, bool inThisWindow);
    // The virtual channel at one end of a connection; false when there is none.
    bool ShowEndPointA(node::CManagedObject* connection, bool inThisWindow);
    bool ShowEndPointZ(node::CManagedObject* connection, bool inThisWindow);

private:
    CPelmView* m_view;
    node::CManagedObject* m_object = nullptr;
    std::string m_title;
};

class CPelmView : public QWidget, private node::IPageSink {
    Q_OBJECT
public:
    CPelmView(CMainFrame* frame, QMdiSubWindow* childFrame);
    ~CPelmView() override;

    void ShowObject(node::ObjectRef object);
    void AddPage(node::PageDescriptor page) override;
    winmsg::WindowHandle Window() override { return Handle(); }

    // A window command: true when the view handled it.
    bool OnCommand(int id);
    // Whether the view enables a command; false for commands it does not own.
    bool IsCommandEnabled(int id, bool& enabled);

    CPelmDoc& Document() { return m_doc; }
    winmsg::WindowHandle Handle() const { return m_binding ? m_binding->Handle() : winmsg::kNoWindow; }
    QTabWidget* Sheet() const { return m_sheet; }
    std::vector<CPelmPage*> Tabs() const;
    pages::CObjectPage* FirstPage() const;
    CMainFrame* Frame() const { return m_frame; }
    QMdiSubWindow* ChildFrame() const { return m_childFrame; }
    // Grows the window within the MDI area until the shown page needs no
    // scroll bar where the area has room; not a window the user sized.
    void GrowForPage();
    bool GrowPending() const { return m_growPending; }

    // The file dialog of the template commands; tests replace it. Returns the
    // chosen path, empty when cancelled.
    using TemplatePathChooser = std::function<std::string(QWidget* parent, bool save)>;
    static void SetTemplatePathChooser(TemplatePathChooser chooser);

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnRedisplay();
    void OnTabChanged(int index);
    // The next (1) or previous (-1) page, round from the last to the first.
    void TurnPage(int step);
    void ClearObject(winmsg::WindowHandle window);
    // The view's size with every tab of the sheet in a row.
    QSize AllTabsSize() const;
    void GrowFrameToSheet();
    // Grows the window for the page on show, once the sheet is laid out.
    void GrowForPageLater();
    void RunTemplateCommand(bool create);

    CMainFrame* m_frame;
    QMdiSubWindow* m_childFrame;
    CPelmDoc m_doc;
    std::unique_ptr<WindowBinding> m_binding;
    QTabWidget* m_sheet = nullptr;
    std::vector<node::PageDescriptor> m_pending;  // the page list while AddPages runs
    int m_activeTab = -1;
    bool m_growPending = false;
};

// The child frame; closing it destroys the view. It remembers the size it
// takes where the MDI area has room: the largest the program grew it to for
// its objects and pages, or the size the user gave it (by hand or by an
// arrangement from the Window menu).
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(CMainFrame* frame);
    CPelmView* View() const { return m_view; }
    QSize WantedSize() const { return m_wanted; }
    void Want(QSize size) { m_wanted = m_wanted.expandedTo(size); }
    bool UserSized() const { return m_userSized; }
    // The size it has now is the user's.
    void HoldSize();

protected:
    // The user sizes the window with the mouse on its border or with the
    // keys of its Size command; any other resize is the program's.
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CPelmView* m_view;
    QSize m_wanted{0, 0};
    bool m_userSized = false;
    bool m_userInput = false;
};

// A new window on the object (null object: none is opened).
CPelmView* OpenObjectWindow(CMainFrame& frame, node::ObjectRef object);
// A new window on the connection with that id; null (and no window) when
// the node has no such connection.
CPelmView* OpenConnectionWindow(CMainFrame& frame, int connectionId);
// The virtual channel at one end of a connection, created in its port's link
// table when the table has none yet; null without a table.
node::ObjectRef EndPointLink(node::CManagedObject* connection, bool endA);
// The view of the active object window, or null.
CPelmView* ActiveView(QMdiArea* area);
std::vector<CPelmView*> AllViews(QMdiArea* area);
// Window commands reach the active view; true when it handled the command.
bool RouteToActiveView(QMdiArea* area, int id);
// Enables the window commands for the active view (greyed without one).
void UpdateViewCommands(CMainFrame& frame);
// The Save command's step on every window that shows the node.
void MarkSaveInProgress(CMainFrame* frame, node::CManagedObject* nodeObject);

}  // namespace k71q::shell
