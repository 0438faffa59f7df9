#pragma once
// The main window: toolbar, status bar, error bar, the MDI area for object
// windows, menus 128 and 129 and the busy gate.
#include <QtWidgets/QMainWindow>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "node/UiHost.h"
#include "shell/ErrorList.h"
#include "shell/QtAdapters.h"

class QAction;
class QDockWidget;
class QLabel;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace k71q::shell {

namespace cmd {
inline constexpr int New = 57600, OpenAgain = 57601, Close = 57602, Save = 57603, Exit = 57665;
inline constexpr int Toolbar = 59392, StatusBar = 59393, ErrorBar = 32798;
inline constexpr int Next = 32835, Previous = 32836, Up = 32843, Down = 32844;
inline constexpr int Rack = 32804, Mcs = 32805, Lcs1 = 32806, Lcs12 = 32817;
inline constexpr int ShowConnections = 32771, NewConnection = 32789, ActiveAlarms = 32852, Options = 32786;
inline constexpr int InitializeSystem = 32803, TrapDestinations = 32860, EventViewer = 32861;
inline constexpr int Backup = 32828, Restore = 32829, HelpTopics = 57667, About = 57664;
inline constexpr int Undo = 57643, Cut = 57635, Copy = 57634, Paste = 57637;
inline constexpr int Cascade = 57650, Tile = 57651, ArrangeIcons = 57649;
inline constexpr int Refresh = 32859, RefreshAll = 32858, CloseAll = 32801, RefreshAllDirect = 32831;
inline constexpr int RefreshView = 32780;
}  // namespace cmd

class KeyLockWatcher;

// What the main frame shows to the node layer; outlives the window so that
// worker threads never reach a freed widget.
class FrameLink final : public node::IMainFrame {
public:
    void AddErrorText(const std::string& text) override { Errors().AddErrorText(text); }
    void SetStatusText(const std::string& text) override { Errors().SetStatusText(text); }
    bool IsBusy() override { return m_gate.IsBusy(); }
    bool IsApplicationActive() override { return m_firstPaint.load() && m_active.load(); }
    winmsg::WindowHandle MainWindow() override { return m_window.load(); }

    BusyGate& Gate() { return m_gate; }
    std::atomic<bool> m_firstPaint{false};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_dragging{false};
    std::atomic<winmsg::WindowHandle> m_window{winmsg::kNoWindow};

private:
    BusyGate m_gate;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        int busyTimerMs = 10000;
        bool lineShelfBarsHidden = true;
    };
    // Command handlers of the application object (Save, Options, About, ...).
    using CommandHandler = std::function<void(int id)>;

    CMainFrame(Options options, CommandHandler appCommands, QWidget* parent = nullptr);
    ~CMainFrame() override;

    const std::shared_ptr<FrameLink>& Link() const { return m_link; }
    winmsg::WindowHandle Handle() const { return m_binding ? m_binding->Handle() : winmsg::kNoWindow; }
    BusyGate& Gate() { return m_link->Gate(); }

    static void AddErrorText(const std::string& text) { Errors().AddErrorText(text); }
    void SetStatusText(const std::string& text) { Errors().SetStatusText(text); }
    void OnMessagesChanged();

    // The action of a command id in the current menu bar (null when none).
    QAction* Action(int id) const;
    QMdiArea* MdiArea() const { return m_mdi; }
    QListWidget* ErrorListBox() const { return m_errorList; }
    QDockWidget* ErrorBar() const { return m_errorBar; }
    // The error bar's own height while docked: the one it was first laid out
    // with, or the one the user dragged its edge to (0 before either). A
    // layout that makes room for a bar, or meets the frame at a size it is
    // leaving, may take some of it; the bars' fit gives it back.
    int ErrorBarHeight() const { return m_errorBarHeight; }
    QLabel* MessagePane() const { return m_messagePane; }
    // The CAPS, NUM and SCRL panes, in that order.
    QLabel* Indicator(int index) const { return m_indicators.at(static_cast<std::size_t>(index)); }
    void UpdateIndicators();
    // Menu 128 or 129, as the open object windows decide.
    int CurrentMenu() const { return m_currentMenu; }
    void UpdateMenus();
    // Ticks and greying of every command, as a menu opens or a bar comes or goes.
    void UpdateCommands();
    // The navigation bars report a drag or resize here.
    void SetBarDragging(bool dragging) { m_link->m_dragging = dragging; }
    void SaveWindowPos();
    // Whether the frame took its place from the profile.
    bool PlacementRestored() const { return m_placementRestored; }
    // A new object window starts cascaded below the last one, inside the
    // visible MDI area where it fits.
    void PlaceNewWindow(QMdiSubWindow* window);
    // Grows an object window towards `wanted`, never beyond the MDI area's
    // visible part and never smaller than it is; one that grew past the
    // area's edge moves back in, so its title stays in view.
    void GrowWindow(QMdiSubWindow* window, QSize wanted);
    // When the area shrinks under the windows (the bars taking their height
    // after the first window opened, a smaller frame), each window comes back
    // inside it, smaller where it must be: its sheet then scrolls. When the
    // area grows, a window made smaller grows back towards the size it
    // wants (what its pages asked for, or the user's own size).
    void KeepWindowsInside();
    void FitWindow(QMdiSubWindow* window);
    // The same once the events before it are handled (every window for
    // null); pending until it has run.
    void FitWindowLater(QMdiSubWindow* window);
    bool FitPending() const { return m_fitsQueued > 0; }
    // Window > Cascade: every window keeps at least its own size. Like
    // Tile's, the sizes it gives are the windows' own from then on, as if
    // the user had dragged them.
    void CascadeWindows();
    void TileWindows();
    // Window > Arrange Icons: the minimised windows in rows along the bottom.
    void ArrangeIcons();
    // The object windows' room: the bars scroll before the area goes below
    // its floor, except that a bar's line that can show whole may take the
    // floor down to its least (a window's title and tabs) by `yield` pixels.
    int MdiFloor() const;
    int MdiLeast() const;
    void YieldMdiFloor(int yield);
    int MdiYield() const { return m_mdiYield; }
    // "Pelm Application", and the active window's title while one is active.
    void UpdateTitle();
    // The Window menu's list of open windows (rebuilt when the menu opens).
    QMenu* WindowMenu() const { return m_windowMenu; }
    void FillWindowList();

signals:
    // The user closed the frame (the program ends).
    void Closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* MakeAction(int id, const char* caption, const char* shortcut = nullptr);
    void BuildMenus();
    void BuildToolBar();
    void RestoreWindowPos();
    // The MDI area's minimum height for the frame's screen.
    void KeepMdiAreaUsable();
    // Takes the error bar's height as its own (when docked and shown).
    void KeepErrorBarHeight();
    void OnCommand(int id);

    Options m_options;
    CommandHandler m_appCommands;
    std::shared_ptr<FrameLink> m_link;
    std::unique_ptr<WindowBinding> m_binding;
    std::map<int, QAction*> m_actions;
    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolBar = nullptr;
    QDockWidget* m_errorBar = nullptr;
    QListWidget* m_errorList = nullptr;
    QLabel* m_messagePane = nullptr;
    std::array<QLabel*, 3> m_indicators{};
    std::unique_ptr<KeyLockWatcher> m_keyLocks;
    QMenu* m_windowMenu = nullptr;
    std::vector<QAction*> m_windowList;
    int m_busyTimer = 0;
    int m_mdiYield = 0;
    int m_errorBarHeight = 0;
    int m_errorBarHeightAtPress = -1;
    int m_fitsQueued = 0;
    int m_currentMenu = 0;
    bool m_placementRestored = false;
    bool m_closing = false;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_mdiConnection;
    QMetaObject::Connection m_screenConnection;
    QMetaObject::Connection m_activeTitleConnection;
    QMetaObject::Connection m_activeStateConnection;
};

}  // namespace k71q::shell
