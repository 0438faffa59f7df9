/*
 * Builds the application's top-level window and turns user input into commands. Menu items,
 * toolbar buttons, shortcuts and posted WM_COMMAND messages all end in OnCommand, which handles
 * the frame's own ids and offers the rest to other handlers in turn. UpdateMenus and
 * UpdateCommands flow the other way, copying the state of windows, bars and MIB version back into
 * the shared actions in m_actions. Sizes of the object windows are kept within the MDI area by
 * FitWindow, mostly queued after a resize. Placement and bar layout go to the registry, and the
 * shared FrameLink carries the window handle and activity flags used outside the frame.
 */
#include "shell/MainFrame.h"

#include <QtCore/QTimer>
#include <QtCore/QTimerEvent>

#include <algorithm>
#include <utility>
#include <vector>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtCore/QPointer>

#include "node/SnmpThread.h"
#include "platform/registry/Registry.h"
#include "platform/winmsg/Commands.h"
#include "shell/ActiveAlarmsDialog.h"
#include "shell/BackupRestore.h"
#include "shell/Icons.h"
#include "shell/KeyLocks.h"
#include "shell/NavBar.h"
#include "shell/ObjectWindow.h"
#include "shell/Settings.h"

namespace k71q::shell {
namespace reg = k71q::registry;

namespace {

// The error bar's list: a few lines high, so the object windows keep the frame.
class CErrorListBox final : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Four text lines plus the frame on both edges: with a font 16 pixels high and a frame of 1,
    // the hint is 4 * 16 + 2 = 66 pixels high.
    QSize sizeHint() const override {
        const int line = fontMetrics().height();
        return {256, 4 * line + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override { return {64, 2 * fontMetrics().height() + 2 * frameWidth()}; }
};

// The order matters: the constructor and UpdateIndicators use the same index for these texts, for
// m_indicators and for the caps, num, scroll flags.
constexpr const char* kIndicatorTexts[] = {"CAP", "NUM", "SCRL"};
constexpr const char* kFrameTitle = "Pelm Application";

// Enabled only while the node's MIB version is 400 or more.
bool IsMibCommand(int id) {
    return id == cmd::ActiveAlarms || id == cmd::TrapDestinations || id == cmd::EventViewer;
}

// Commands whose handlers exist in this build; the rest stay greyed.
bool IsAvailable(int id) {
    // The version test comes first, so TrapDestinations is greyed below version 400 although the
    // switch below lists it. ActiveAlarms and EventViewer pass this test and are then decided by
    // IsToolWindowCommand.
    if (IsMibCommand(id) && node::GetMibVersion() < 400) return false;
    switch (id) {
        case cmd::Save: case cmd::Exit: case cmd::Toolbar: case cmd::StatusBar: case cmd::ErrorBar:
        case cmd::Options: case cmd::About: case cmd::RefreshAll: case cmd::CloseAll: case cmd::Close:
        case cmd::Cascade: case cmd::Tile: case cmd::ArrangeIcons:
        case cmd::Backup: case cmd::Restore:
        case cmd::NewConnection:
        case cmd::ShowConnections:
        case cmd::InitializeSystem: case cmd::TrapDestinations:
            return true;
        default:
            return IsToolWindowCommand(id);
    }
}

// A tiled area tiles its windows again as it resizes: the sizes it gives
// them there are the windows' own, as those of the Tile command are.
class CMdiArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The geometries are noted before the base class lays the windows out, so a change can be
        // told afterwards. QPointer turns null if a window is destroyed in between.
        std::vector<std::pair<QPointer<CChildFrame>, QRect>> before;
        for (QMdiSubWindow* w : subWindowList())
            if (auto* child = qobject_cast<CChildFrame*>(w)) before.emplace_back(child, child->geometry());
        QMdiArea::resizeEvent(event);
        // Maximised and minimised windows are left out because their present geometry is not the
        // size they return to.
        for (const auto& [child, rect] : before)
            if (child && child->geometry() != rect && !child->isMaximized() && !child->isMinimized()) child->HoldSize();
    }
};

}  // namespace

// The order of construction matters. Actions must exist before the toolbar and menus that look
// them up, and every bar must exist and have its object name before the saved layout is restored.
// The activation and focus handlers are connected near the end, when the members they touch are in
// place.
CMainFrame::CMainFrame(Options options, CommandHandler appCommands, QWidget* parent)
    : QMainWindow(parent), m_options(options), m_appCommands(std::move(appCommands)),
      m_link(std::make_shared<FrameLink>()) {
    setObjectName("PelmAppClass");
    setWindowTitle(kFrameTitle);
    setWindowIcon(AppIcon());
    m_binding = std::make_unique<WindowBinding>(this, winmsg::WindowKind::TopLevel);
    m_link->m_window = m_binding->Handle();
    // The gate lives inside the link, so a plain pointer does not outlive it.
    FrameLink* link = m_link.get();
    m_link->Gate().SetDragProbe([link] { return link->m_dragging.load(); });

    m_mdi = new CMdiArea(this);
    // A window moved or grown past the edge stays reachable.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Closing the active window activates the one active before it, as a
    // desktop's MDI frame does (the area's default is the next one made).
    m_mdi->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(m_mdi);
    KeepMdiAreaUsable();
    RestoreWindowPos();

    // Each row holds the command id, the caption and the shortcut to register. Text after the tab
    // in a caption is display only: Copy shows Ctrl+C but registers nothing, so that key still
    // reaches the widget with the focus.
    for (const auto& a : std::initializer_list<std::tuple<int, const char*, const char*>>{
             {cmd::New, "&New\tCtrl+N", nullptr},
             {cmd::OpenAgain, "&Open Again\tCtrl+O", "Ctrl+O"},
             {cmd::Close, "&Close", nullptr},
             {cmd::Save, "&Save\tCtrl+S", "Ctrl+S"},
             {cmd::Exit, "E&xit", nullptr},
             {cmd::Undo, "&Undo\tCtrl+Z", nullptr},
             {cmd::Cut, "Cu&t\tCtrl+X", nullptr},
             {cmd::Copy, "&Copy\tCtrl+C", nullptr},
             {cmd::Paste, "&Paste\tCtrl+V", nullptr},
             {cmd::Toolbar, "&Toolbar", nullptr},
             {cmd::StatusBar, "&Status Bar", nullptr},
             {cmd::ErrorBar, "&Error Bar", nullptr},
             {cmd::Next, "&Next", "Ctrl+Right"},
             {cmd::Previous, "&Previous", "Ctrl+Left"},
             {cmd::Up, "&Up", "Ctrl+Up"},
             {cmd::Down, "&Down", "Ctrl+Down"},
             {cmd::Rack, "&Rack", nullptr},
             {cmd::Mcs, "&MCS", "Ctrl+M"},
             {32806, "LCS&1", "Ctrl+L"}, {32807, "LCS&2", nullptr}, {32808, "LCS&3", nullptr},
             {32809, "LCS&4", nullptr}, {32810, "LCS&5", nullptr}, {32811, "LCS&6", nullptr},
             {32812, "LCS&7", nullptr}, {32813, "LCS&8", nullptr}, {32814, "LCS&9", nullptr},
             {32815, "LCS1&0", nullptr}, {32816, "&LCS11", nullptr}, {32817, "L&CS12", nullptr},
             {cmd::ShowConnections, "&Show Connections...", nullptr},
             {cmd::NewConnection, "&New Connection...", nullptr},
             {cmd::ActiveAlarms, "&Active Alarms", nullptr},
             {cmd::Options, "&Options...", nullptr},
             {cmd::InitializeSystem, "&Initialize System...", nullptr},
             {cmd::TrapDestinations, "Edit &Trap Destinations", nullptr},
             {cmd::EventViewer, "&Event Viewer", nullptr},
             {cmd::Backup, "&Backup", nullptr},
             {cmd::Restore, "&Restore", nullptr},
             {cmd::HelpTopics, "&Help Topics", nullptr},
             {cmd::About, "&About application...", nullptr},
             {cmd::Cascade, "&Cascade", nullptr},
             {cmd::Tile, "&Tile", nullptr},
             {cmd::ArrangeIcons, "&Arrange Icons", nullptr},
             {cmd::Refresh, "&Refresh\tCtrl+R", "Ctrl+R"},
             {cmd::RefreshAll, "Refresh A&ll", nullptr},
             {cmd::CloseAll, "Clo&se All", nullptr},
         }) {
        // Later code reaches these actions with m_actions[id] and dereferences the result
        // unchecked. An id missing from the table above would give a null pointer there.
        MakeAction(std::get<0>(a), std::get<1>(a), std::get<2>(a));
    }
    for (int id : {cmd::Toolbar, cmd::StatusBar, cmd::ErrorBar}) m_actions[id]->setCheckable(true);

    BuildToolBar();
    statusBar()->setObjectName("StatusBar");
    statusBar()->setProperty("controlId", 59393);
    m_messagePane = new QLabel(statusBar());
    // The stretch factor of 1 gives this pane all the width the lock panes leave.
    statusBar()->addWidget(m_messagePane, 1);
    // Each pane keeps room for its text, which shows only while the lock is on.
    for (std::size_t i = 0; i < m_indicators.size(); ++i) {
        auto* pane = new QLabel(statusBar());
        pane->setObjectName(QString::fromLatin1(kIndicatorTexts[i]));
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QString::fromLatin1(kIndicatorTexts[i])) +
                              pane->fontMetrics().averageCharWidth());
        statusBar()->addPermanentWidget(pane);
        m_indicators[i] = pane;
    }
    // The server tells every change of the locks, whichever program has the
    // keyboard: the panes follow without looking again.
    m_keyLocks = std::make_unique<KeyLockWatcher>([this] { UpdateIndicators(); });
    // Reads m_keyLocks, so it has to follow the creation of the watcher.
    UpdateIndicators();
    // A filter on the application object sees the events of every widget, which is how the frame
    // learns of its viewport's resize. It goes in after m_keyLocks is set because eventFilter
    // dereferences that member.
    qApp->installEventFilter(this);

    m_errorBar = new QDockWidget(this);
    m_errorBar->setObjectName("ErrorBar");
    m_errorBar->setProperty("controlId", 152);
    m_errorBar->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    m_errorList = new CErrorListBox(m_errorBar);
    m_errorList->setProperty("controlId", 1121);
    m_errorBar->setWidget(m_errorList);
    addDockWidget(Qt::BottomDockWidgetArea, m_errorBar);

    // Made before restoreState, which matches saved entries to existing docks and toolbars by
    // object name. A bar created later would not get its saved place from this call. Other methods
    // find the object again through CNavBars::Of.
    new CNavBars(this, m_options.lineShelfBarsHidden);
    std::vector<std::uint8_t> state;
    if (reg::GetProfileBinary("General", "State", state) && !state.empty())
        restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<qsizetype>(state.size())));

    // However a bar was hidden or shown (its close box, a tab, a command), its tick follows.
    connect(m_errorBar, &QDockWidget::visibilityChanged, this, &CMainFrame::UpdateCommands);
    connect(m_toolBar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommands);
    BuildMenus();
    // The argument is null when no object window is active. Dropping the two old connections first
    // keeps a window that is no longer active from triggering title updates.
    m_mdiConnection = connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
        UpdateMenus();
        // The title follows the active window's own title and state.
        disconnect(m_activeTitleConnection);
        disconnect(m_activeStateConnection);
        if (active) {
            m_activeTitleConnection = connect(active, &QWidget::windowTitleChanged, this, &CMainFrame::UpdateTitle);
            m_activeStateConnection = connect(active, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::UpdateTitle);
        }
        UpdateTitle();
    });
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] {
        QWidget* active = QApplication::activeWindow();
        // A dialog is a window of its own, so it is recognised by its parent's window: a dialog
        // opened from a view inside the frame still counts as the frame being active.
        const bool nowActive = active != nullptr && (active == this || isAncestorOf(active) ||
                                                     (active->parentWidget() && window() == active->parentWidget()->window()));
        // The idle request thread learns of the foreground only when told.
        if (m_link->m_active.exchange(nowActive) != nowActive) node::WakeSnmpThread();
    });
    // The id is kept because timerEvent compares against it and closeEvent kills the timer,
    // setting the id back to 0.
    m_busyTimer = startTimer(m_options.busyTimerMs);
}

CMainFrame::~CMainFrame() {
    // Object windows are deleted with the frame's children, after its members:
    // their activation signals must not reach this half-destroyed frame.
    if (m_mdi) QObject::disconnect(m_mdi, nullptr, this, nullptr);
    QObject::disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    disconnect(m_activeTitleConnection);
    disconnect(m_activeStateConnection);
    // Focus moves while the widget base is torn down; this part is gone by then.
    disconnect(m_focusConnection);
    disconnect(m_mdiConnection);
    disconnect(m_screenConnection);
    // Bars hidden while the frame is torn down tick nothing here.
    for (QDockWidget* dock : findChildren<QDockWidget*>()) QObject::disconnect(dock, &QDockWidget::visibilityChanged, nullptr, nullptr);
    if (m_toolBar) QObject::disconnect(m_toolBar, nullptr, this, nullptr);
    // Workers see no window from here on; the binding goes before the widget.
    m_link->m_window = winmsg::kNoWindow;
    m_binding.reset();
}

// Makes the one QAction that the menus, toolbar and shortcut share for a command, so enabling or
// ticking it shows everywhere at once. A caption such as "&Save\tCtrl+S" is cut at the tab and
// stripped of '&', giving "Save" for the tool tip.
QAction* CMainFrame::MakeAction(int id, const char* caption, const char* shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption), this);
    action->setProperty("commandId", id);
    // Toolbar buttons show the caption without its mnemonic and accelerator hint.
    QString plain = QString::fromUtf8(caption).section('\t', 0, 0);
    plain.remove('&');
    action->setIconText(plain);
    action->setToolTip(plain);
    // The status bar's prompt while the pointer rests on the item or button.
    if (id == cmd::Backup) action->setStatusTip(QString::fromUtf8(bkr::kBackupPrompt));
    else if (id != cmd::Restore) action->setStatusTip(plain);
    if (shortcut) {
        action->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
        // Application scope lets the shortcut work while another window of the program, such as a
        // floating bar, has the keyboard. Qt does not fire the shortcut of a disabled action, so
        // greying a command also stops its key.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    // This is the state at creation. UpdateCommands sets the version-dependent commands again
    // later, since the MIB version can change while the frame runs.
    action->setEnabled(IsAvailable(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(action);  // accelerators work whichever menu is shown
    m_actions[id] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const {
    // Uses find rather than operator[], which would insert a null entry for an unknown id.
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Needs the actions from MakeAction. A command added to one of the groups below also needs an
// entry in kIcons, because at() throws std::out_of_range for an id it does not hold.
void CMainFrame::BuildToolBar() {
    m_toolBar = addToolBar("Toolbar");
    m_toolBar->setObjectName("ToolBar");
    m_toolBar->setProperty("controlId", 59392);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setIconSize(QSize(16, 16));
    static const std::map<int, const char*> kIcons = {
        {cmd::New, "new"},         {cmd::OpenAgain, "openagain"},   {cmd::Close, "close"},
        {cmd::Previous, "previous"}, {cmd::Next, "next"},           {cmd::Up, "up"},
        {cmd::Down, "down"},       {cmd::Refresh, "refresh"},       {cmd::RefreshAll, "refreshall"},
        {cmd::NewConnection, "newconnection"}, {cmd::ShowConnections, "showconnections"},
        {cmd::ActiveAlarms, "activealarms"},   {cmd::About, "about"},
    };
    auto add = [this](std::initializer_list<int> ids) {
        for (int id : ids) {
            m_actions[id]->setIcon(ToolIcon(kIcons.at(id)));
            m_toolBar->addAction(m_actions[id]);
        }
    };
    add({cmd::New, cmd::OpenAgain, cmd::Close});
    m_toolBar->addSeparator();
    add({cmd::Previous, cmd::Next, cmd::Up, cmd::Down});
    m_toolBar->addSeparator();
    add({cmd::Refresh, cmd::RefreshAll});
    m_toolBar->addSeparator();
    add({cmd::NewConnection, cmd::ShowConnections, cmd::ActiveAlarms, cmd::About});
}

// Chooses between two menu sets, 129 when the MDI area holds windows and 128 when it is empty, and
// rebuilds the bar only when the choice changes. Calling it after every command is therefore
// cheap, and going from one window to two rebuilds nothing.
void CMainFrame::BuildMenus() {
    bool windows = !m_mdi->subWindowList().isEmpty();
    int menu = windows ? 129 : 128;
    if (menu == m_currentMenu) return;
    m_currentMenu = menu;
    QMenuBar* bar = menuBar();
    bar->clear();
    auto add = [this](QMenu* m, std::initializer_list<int> ids) {
        for (int id : ids) {
            // An id of 0 in these lists stands for a separator.
            if (id == 0) m->addSeparator();
            else m->addAction(m_actions[id]);
        }
    };
    // Only the menu text changes here. The icon text and tool tip were set explicitly in
    // MakeAction and stay as they are, and so does the registered shortcut.
    m_actions[cmd::Next]->setText(windows ? "&Next\tCtrl+Right" : "&Next");
    m_actions[cmd::Previous]->setText(windows ? "&Previous\tCtrl+Left" : "&Previous");
    m_actions[cmd::Up]->setText(windows ? "&Up\tCtrl+Up" : "&Up");
    m_actions[cmd::Down]->setText(windows ? "&Down\tCtrl+Down" : "&Down");

    // Every menu brings its commands up to date as it opens.
    auto addMenu = [this, bar](const char* title) {
        QMenu* menu = bar->addMenu(title);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
        return menu;
    };
    QMenu* file = addMenu("&File");
    if (windows) add(file, {cmd::New, cmd::OpenAgain, cmd::Close, cmd::Save, 0, cmd::Exit});
    else add(file, {cmd::New, cmd::Save, 0, cmd::Exit});
    if (windows) add(addMenu("&Edit"), {cmd::Undo, 0, cmd::Cut, cmd::Copy, cmd::Paste});
    QMenu* view = addMenu("&View");
    add(view, {cmd::Toolbar, cmd::StatusBar, cmd::ErrorBar, 0, cmd::Next, cmd::Previous, cmd::Up, cmd::Down, 0,
               cmd::Rack, cmd::Mcs});
    // Relies on the ids from Lcs1 to Lcs12 being consecutive and each having an action in
    // m_actions.
    for (int id = cmd::Lcs1; id <= cmd::Lcs12; ++id) view->addAction(m_actions[id]);
    // The MIB version is looked at whenever the menu opens.
    QMenu* tools = addMenu("&Tools");
    add(tools, {cmd::ShowConnections, cmd::NewConnection, cmd::ActiveAlarms, 0, cmd::Options,
                                 cmd::InitializeSystem, cmd::TrapDestinations, cmd::EventViewer, 0, cmd::Backup,
                                 cmd::Restore});
    // The listed entries belong to the previous Window menu. If they stayed in m_windowList, the
    // next FillWindowList would try to remove them from a menu that does not hold them.
    m_windowMenu = nullptr;
    m_windowList.clear();
    if (windows) {
        m_windowMenu = addMenu("&Window");
        add(m_windowMenu, {cmd::Cascade, cmd::Tile, cmd::ArrangeIcons, 0, cmd::Refresh, cmd::RefreshAll, cmd::CloseAll});
        connect(m_windowMenu, &QMenu::aboutToShow, this, &CMainFrame::FillWindowList);
        // Filled at once and again each time the menu opens, so titles changed in the meantime are
        // picked up.
        FillWindowList();
    }
    add(addMenu("&Help"), {cmd::HelpTopics, 0, cmd::About});
}

void CMainFrame::UpdateMenus() {
    BuildMenus();
    UpdateCommands();
}

// Copies the current state into the actions and changes nothing else in the frame. setChecked does
// not emit triggered, the signal MakeAction connects, so updating a tick cannot run OnCommand and
// toggle the bar back.
void CMainFrame::UpdateCommands() {
    // Close belongs to an object window.
    m_actions[cmd::Close]->setEnabled(!m_mdi->subWindowList().isEmpty());
    // isVisible is false for a child while the frame itself is hidden. The ticks are right only
    // after the frame is shown, which is why showEvent ends with UpdateMenus.
    m_actions[cmd::Toolbar]->setChecked(m_toolBar->isVisible());
    m_actions[cmd::StatusBar]->setChecked(statusBar()->isVisible());
    m_actions[cmd::ErrorBar]->setChecked(IsBarShown(m_errorBar));
    for (int id : {cmd::ActiveAlarms, cmd::TrapDestinations, cmd::EventViewer}) m_actions[id]->setEnabled(IsAvailable(id));
    UpdateViewCommands(*this);
    if (CNavBars* bars = CNavBars::Of(this)) bars->UpdateBarCommands();
}

// The single entry for command ids, whether they come from an action's triggered signal or from a
// WM_COMMAND message taken in event(). Ids handled in the switch are not offered to anyone else.
void CMainFrame::OnCommand(int id) {
    switch (id) {
        case winmsg::ID_MESSAGES_CHANGED:
            OnMessagesChanged();
            return;
        case cmd::ErrorBar:
            if (IsBarShown(m_errorBar)) {
                m_errorBar->hide();
            } else {
                m_errorBar->show();
                // When docks share a tab group, show alone can leave the error bar behind another
                // tab; raise brings it to the front.
                m_errorBar->raise();
                // Laid out as it came: the first height it shows with is its own.
                if (m_errorBarHeight == 0) KeepErrorBarHeight();
            }
            UpdateMenus();
            return;
        case cmd::Toolbar:
            m_toolBar->setVisible(!m_toolBar->isVisible());
            UpdateMenus();
            return;
        case cmd::StatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            UpdateMenus();
            return;
        case cmd::Cascade:
            CascadeWindows();
            return;
        case cmd::Tile:
            TileWindows();
            return;
        case cmd::ArrangeIcons:
            ArrangeIcons();
            return;
        case cmd::Close:
            m_mdi->closeActiveSubWindow();
            return;
        case cmd::Exit:
            close();
            return;
        default:
            // The remaining ids go to the tool windows, then the navigation bars, then the active
            // view, and last to the application's handler. The first to return true ends the
            // search, so this order decides who wins when two could handle the same id.
            if (RunToolWindowCommand(id, this)) return;
            if (CNavBars* bars = CNavBars::Of(this); bars && bars->OnCommand(id)) return;
            if (RouteToActiveView(m_mdi, id)) return;
            if (m_appCommands) m_appCommands(id);
    }
}

namespace {

// One cascade step: a title bar's height.
int CascadeStep(const QMdiSubWindow* window) {
    // The floor of 8 also keeps the step from being zero, since CascadePoint divides by it.
    return std::max(8, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
}

// The window's own size, never below what its contents ask for while the
// area has room for that.
QSize KeptSize(QMdiSubWindow* window, const QSize& area) {
    QSize size = window->size();
    if (QWidget* content = window->widget()) {
        // The margins are what the window's border and title bar add around the content. A 300x200
        // window with 290x170 content has margins of 10x30, so content asking for 400x250 needs
        // 410x280; an area 380 wide limits that to 380x280.
        const QSize margins = window->size() - content->size();
        size = size.expandedTo(content->sizeHint().expandedTo(content->minimumSizeHint()) + margins).boundedTo(area);
    }
    // Bounding to the area may have cut below the window's present size. This brings it back, so
    // the result is at least the present size even when the area is smaller.
    return size.expandedTo(window->size()).expandedTo(window->minimumSizeHint());
}

// The sizes the user arranged from the Window menu are the windows' own from
// now on: a later grow-back of the area must not undo the arrangement.
void HoldArrangedSizes(QMdiArea* area) {
    // Must run after the new geometry is set, because the size held is the one the window has at
    // that moment.
    for (QMdiSubWindow* w : area->subWindowList()) {
        auto* child = qobject_cast<CChildFrame*>(w);
        if (child && child->isVisible() && !child->isMinimized() && !child->isMaximized()) child->HoldSize();
    }
}

// Moves a window back inside the area's visible part where it reaches past it.
void MoveInside(QMdiSubWindow* window, const QSize& area) {
    // The inner minimum pulls the window back from the far edge, and the outer maximum pins it to
    // 0 when it is larger than the area. In an area 800 wide, a window 300 wide at x = 600 moves
    // to 500, while one 900 wide goes to 0.
    const QPoint inside(std::max(0, std::min(window->x(), area.width() - window->width())),
                        std::max(0, std::min(window->y(), area.height() - window->height())));
    if (inside != window->pos()) window->move(inside);
}

// The position `index` steps down the cascade, wrapping to the top when the
// window would leave the visible area.
QPoint CascadePoint(const QSize& area, const QSize& window, int index, int step) {
    // Area 800x600, window 500x400 and step 20 leave room for 300 by 200, which is 16 steps across
    // and 11 down. The smaller count applies, so index 10 lands at (200, 200), the last place that
    // fits, and index 11 is back at (0, 0). A window larger than the area has no room and always
    // gets (0, 0).
    const int roomX = std::max(0, area.width() - window.width());
    const int roomY = std::max(0, area.height() - window.height());
    const int stepsY = roomY / step + 1;
    const int stepsX = roomX / step + 1;
    const int steps = std::max(1, std::min(stepsX, stepsY));
    const int k = index % steps;
    return {k * step, k * step};
}

}  // namespace

// The window's place in the cascade is the number of visible, unminimised windows created before
// it. Only the position is set, so its size should be final beforehand: the wrap depends on it.
void CMainFrame::PlaceNewWindow(QMdiSubWindow* window) {
    if (!window) return;
    int index = 0;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (w == window) break;
        if (w->isVisible() && !w->isMinimized()) ++index;
    }
    window->move(CascadePoint(m_mdi->viewport()->size(), window->size(), index, CascadeStep(window)));
}

void CMainFrame::GrowWindow(QMdiSubWindow* window, QSize wanted) {
    if (!window) return;
    const QSize area = m_mdi->viewport()->size();
    // The wish is cut to the area before the two sizes are combined, so the window can grow but
    // not shrink. At 300x200 with 900x150 wanted in an 800x600 area, it becomes 800x200.
    const QSize size = window->size().expandedTo(wanted.boundedTo(area));
    if (size != window->size()) window->resize(size);
    MoveInside(window, area);
}

void CMainFrame::KeepWindowsInside() {
    for (QMdiSubWindow* w : m_mdi->subWindowList()) FitWindow(w);
}

void CMainFrame::FitWindowLater(QMdiSubWindow* window) {
    ++m_fitsQueued;
    // The null test is captured as its own flag because the QPointer also turns null when the
    // window is destroyed before the call runs. Without the flag, that case would look like a
    // request to fit every window.
    QMetaObject::invokeMethod(this, [this, all = window == nullptr, w = QPointer<QMdiSubWindow>(window)] {
        --m_fitsQueued;
        if (all) KeepWindowsInside();
        else if (w) FitWindow(w);
    }, Qt::QueuedConnection);
}

// Brings one window to the size it wants, within what the area allows, and back inside its edges.
// Hidden, minimised and maximised windows are left alone, and so is everything while the frame is
// hidden or minimised, when the viewport size is no useful measure.
void CMainFrame::FitWindow(QMdiSubWindow* w) {
    if (!w || !isVisible() || isMinimized()) return;
    const QSize area = m_mdi->viewport()->size();
    if (area.isEmpty() || !w->isVisible() || w->isMinimized() || w->isMaximized()) return;
    QSize size = w->size();
    // Lets a window that was cut by a small area grow back. If it wants a width of 600, it gets
    // 500 in an area 500 wide and 600 again once the area is 900 wide.
    if (auto* child = qobject_cast<CChildFrame*>(w)) size = size.expandedTo(child->WantedSize());
    size = size.boundedTo(area);
    if (size != w->size()) w->resize(size);
    MoveInside(w, area);
    if (auto* child = qobject_cast<CChildFrame*>(w)) child->View()->GrowForPage();
}

void CMainFrame::CascadeWindows() {
    int index = 0;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isVisible() || w->isMinimized()) continue;
        // Must come before KeptSize, which would otherwise read the maximised size as the window's
        // own.
        if (w->isMaximized()) w->showNormal();
        const QSize size = KeptSize(w, m_mdi->viewport()->size());
        w->setGeometry(QRect(CascadePoint(m_mdi->viewport()->size(), size, index++, CascadeStep(w)), size));
        // Raising in creation order puts each later window over the one before it, so the title
        // bars stay visible in steps. The active window is raised once more after the loop.
        w->raise();
    }
    if (QMdiSubWindow* active = m_mdi->activeSubWindow()) active->raise();
    HoldArrangedSizes(m_mdi);
}

void CMainFrame::TileWindows() {
    m_mdi->tileSubWindows();
    HoldArrangedSizes(m_mdi);
}

void CMainFrame::ArrangeIcons() {
    // Left to right from the bottom-left corner, a new row above when one is full.
    const QSize area = m_mdi->viewport()->size();
    int x = 0, bottom = area.height(), rowHeight = 0;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        const QSize size = w->size();
        // With an area of 500x400 and icons of 200x30, two fit in the bottom row at y = 370. The
        // third would end at 600, so it starts a new row at x = 0, y = 340. The first icon of a
        // row is placed however wide it is.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            bottom -= rowHeight;
            rowHeight = 0;
        }
        w->move(x, bottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

void CMainFrame::UpdateTitle() {
    QString title = QString::fromLatin1(kFrameTitle);
    // A maximised window's title is added by the MDI area itself, in brackets.
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    if (active && !active->isMaximized() && !active->windowTitle().isEmpty()) title += " - " + active->windowTitle();
    if (windowTitle() != title) setWindowTitle(title);
}

void CMainFrame::UpdateIndicators() {
    const std::optional<KeyLocks>& locks = m_keyLocks->Locks();
    // Without a known lock state all three are false and the panes go blank.
    const bool on[] = {locks && locks->caps, locks && locks->num, locks && locks->scroll};
    for (std::size_t i = 0; i < m_indicators.size(); ++i) {
        const QString text = on[i] ? QString::fromLatin1(kIndicatorTexts[i]) : QString();
        if (m_indicators[i]->text() != text) m_indicators[i]->setText(text);
    }
}

// Called for the events of every object in the application, hence the checks on the watched
// object. It only observes: the base class decides the return value, so nothing is swallowed here.
bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowActivate:
            // Coming back, the indicators are read once more: a new keymap may have moved them.
            if (watched == this) m_keyLocks->Reread();
            break;
        case QEvent::Resize:
            // After the area has laid itself out for its new size.
            if (m_mdi && watched == m_mdi->viewport()) FitWindowLater(nullptr);
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::FillWindowList() {
    if (!m_windowMenu) return;
    for (QAction* a : m_windowList) {
        m_windowMenu->removeAction(a);
        // removeAction only detaches an entry. Without the deletion, old entries would pile up as
        // children of the menu each time it opens.
        a->deleteLater();
    }
    m_windowList.clear();
    const auto windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    // The separator is kept in the list as well, so the next refill removes it together with the
    // window entries.
    m_windowList.push_back(m_windowMenu->addSeparator());
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        ++n;
        const QString title = w->windowTitle();
        // The first nine windows get their digit as mnemonic, such as "&3 Title"; from the tenth
        // on the number is plain text.
        auto* action = m_windowMenu->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                                      : QStringLiteral("%1 %2").arg(n).arg(title));
        action->setCheckable(true);
        action->setChecked(w == m_mdi->activeSubWindow());
        action->setStatusTip(QStringLiteral("Activate this window"));
        // The window may be closed while its entry still exists. The guarded pointer is then null
        // and the click does nothing.
        QPointer<QMdiSubWindow> target(w);
        connect(action, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            m_mdi->setActiveSubWindow(target);
        });
        m_windowList.push_back(action);
    }
}

void CMainFrame::OnMessagesChanged() {
    auto changes = Errors().TakeChanges();
    m_messagePane->setText(QString::fromStdString(changes.status));
    // A change without lines touches only the status pane, so the list keeps its content and
    // scroll position.
    if (!changes.lines) return;
    m_errorList->clear();
    for (const auto& line : *changes.lines) m_errorList->addItem(QString::fromStdString(line));
    m_errorList->scrollToBottom();
}

bool CMainFrame::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        // The command id is the low 16 bits of wParam; a value of 0x0001800D gives 0x800D, which
        // is 32781. Messages other than WM_COMMAND and WM_CLOSE are taken as handled and dropped.
        if (m.message == winmsg::WM_COMMAND) OnCommand(static_cast<int>(m.wParam & 0xFFFF));
        else if (m.message == winmsg::WM_CLOSE) close();
        return true;
    }
    // The frame itself gets the presses on the edges between its docks: a
    // drag there that moved the error bar's edge gives it its own height.
    if (e->type() == QEvent::MouseButtonPress && m_errorBar) m_errorBarHeightAtPress = m_errorBar->height();
    const bool handled = QMainWindow::event(e);
    if (e->type() == QEvent::MouseButtonRelease && m_errorBarHeightAtPress >= 0) {
        if (m_errorBar->height() != m_errorBarHeightAtPress) KeepErrorBarHeight();
        m_errorBarHeightAtPress = -1;
    }
    return handled;
}

void CMainFrame::KeepErrorBarHeight() {
    // Records only a docked, shown bar in a visible frame, as other heights say nothing about the
    // layout. A stored height of 0 means none has been recorded yet, which is what the callers
    // test for.
    if (isVisible() && !m_errorBar->isHidden() && !m_errorBar->isFloating()) m_errorBarHeight = m_errorBar->height();
}

void CMainFrame::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_busyTimer) {
        Gate().OnTimer();
        return;
    }
    QMainWindow::timerEvent(e);
}

int CMainFrame::MdiLeast() const { return 6 * fontMetrics().height(); }

int CMainFrame::MdiFloor() const {
    // A quarter of the screen's height, and never less than the least.
    const QScreen* s = screen();
    const int quarter = s ? s->availableGeometry().height() / 4 : 0;
    return std::max(MdiLeast(), quarter);
}

void CMainFrame::YieldMdiFloor(int yield) {
    m_mdiYield = std::max(0, yield);
    KeepMdiAreaUsable();
}

void CMainFrame::KeepMdiAreaUsable() {
    // On a screen 1080 pixels high the floor is 270. With a least height of 96, a yield of 100
    // gives 170, while a yield of 200 would give 70 and is held at 96.
    const int height = std::max(MdiLeast(), MdiFloor() - m_mdiYield);
    if (m_mdi->minimumHeight() != height) m_mdi->setMinimumHeight(height);
}

void CMainFrame::showEvent(QShowEvent* e) {
    KeepMdiAreaUsable();
    // The native window handle may not exist yet in the constructor, so the connection is made
    // here. Testing m_screenConnection keeps later shows from connecting again.
    if (QWindow* window = windowHandle(); window && !m_screenConnection)
        m_screenConnection = connect(window, &QWindow::screenChanged, this, [this] { KeepMdiAreaUsable(); });
    QMainWindow::showEvent(e);
    // The frame's layout has placed the docks by now.
    if (m_errorBarHeight == 0) KeepErrorBarHeight();
    if (CNavBars* bars = CNavBars::Of(this)) bars->OnFramePaint();
    // exchange returns the old value, so the request thread is woken for the first show and not
    // for later ones.
    if (!m_link->m_firstPaint.exchange(true)) node::WakeSnmpThread();
    UpdateMenus();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    if (m_busyTimer) {
        killTimer(m_busyTimer);
        m_busyTimer = 0;
    }
    // Has to run before m_closing is set, because SaveWindowPos returns early from then on. That
    // same flag keeps move and state events during the closing from overwriting the saved
    // placement.
    SaveWindowPos();
    m_closing = true;
    QByteArray state = saveState();
    reg::WriteProfileBinary("General", "State",
                            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(state.constData()),
                                                          static_cast<std::size_t>(state.size())));
    int bars = static_cast<int>(findChildren<QDockWidget*>().size() + findChildren<QToolBar*>().size()) + 1;
    reg::WriteProfileInt("General-Summary", "Bars", bars);
    e->accept();
    emit Closed();
}

void CMainFrame::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    SaveWindowPos();
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    SaveWindowPos();
    // A new height shares the bars' room out again.
    if (CNavBars* bars = CNavBars::Of(this); bars && e->size().height() != e->oldSize().height()) bars->RequestFit();
}

void CMainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) SaveWindowPos();
}

void CMainFrame::SaveWindowPos() {
    // The visibility test also keeps the setGeometry call in RestoreWindowPos, made from the
    // constructor, from writing a placement back.
    if (!isVisible() || m_closing) return;
    WindowPlacement p;
    // A maximised or minimised window saves the rectangle it would return to, not the one it has
    // now.
    QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    p.showCmd = isMinimized() ? kSwShowMinimized : isMaximized() ? kSwShowMaximized : kSwShowNormal;
    p.flags = isMaximized() ? kWpfRestoreToMaximized : 0;
    p.left = normal.left();
    p.top = normal.top();
    // Left plus width gives the edge just past the window, whereas QRect::right() is one less.
    // Left 100 and width 800 store 900, and RestoreWindowPos gets 800 back by subtraction.
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    std::string text = FormatWindowPos(p);
    // Runs on every move and resize, so the text is compared first and an unchanged placement is
    // not written.
    if (reg::GetProfileString("Settings", "WindowPos", "") != text) reg::WriteProfileString("Settings", "WindowPos", text);
}

void CMainFrame::RestoreWindowPos() {
    auto p = ParseWindowPos(reg::GetProfileString("Settings", "WindowPos", ""));
    if (!p) return;
    // An empty or inverted rectangle is ignored, while the show state below still applies.
    if (p->right > p->left && p->bottom > p->top) setGeometry(p->left, p->top, p->right - p->left, p->bottom - p->top);
    // The flag covers a frame that was closed minimised but had been maximised before; it opens
    // maximised. A saved minimised state without the flag opens as a normal window.
    if (p->showCmd == kSwShowMaximized || (p->flags & kWpfRestoreToMaximized) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_placementRestored = true;
}

}  // namespace k71q::shell
