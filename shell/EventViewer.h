#pragma once
// The Event Viewer (DIALOG 102): a modeless tool window listing the traps
// that the trap thread keeps, newest first. The trap thread posts 1004 to
// the newest viewer's window handle; the viewer then rebuilds its list, at
// once or, while traps keep coming, kRebuildGapMs after its last rebuild.
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "node/TrapThread.h"
#include "shell/QtAdapters.h"

class QPushButton;
class QTreeWidget;

namespace k71q::shell {

class CEventViewerDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 102, kReportList = 1473, kCloseButton = 1, kHideButton = 2;
    // While traps keep coming, the list is redisplayed no sooner than this after its last rebuild.
    static constexpr int kRebuildGapMs = 100;

    // Shows the program-wide trap thread's list (none while it is stopped).
    explicit CEventViewerDlg(QWidget* parent = nullptr);
    ~CEventViewerDlg() override;

    winmsg::WindowHandle Handle() const { return m_binding->Handle(); }
    void Rebuild();
    // How many times the list was rebuilt (for the burst test).
    int RebuildCount() const { return m_rebuilds; }
    // A rebuild is queued and has not run yet.
    bool RebuildPending() const { return m_rebuildQueued; }
    // Button 1 (and Enter): hidden for good, until the command shows it again.
    void accept() override;
    // Button 2 (and Escape): disabled and hidden until a trap stored after it.
    void reject() override;

    QTreeWidget* List() const { return m_list; }
    // The user resized the window: it no longer grows for its rows.
    bool IsUserSized() const { return m_userSized; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScheduleRebuild();
    // Back from Hide for a new trap: shown and enabled above the terminal's
    // other windows, without taking the keyboard from where the user types.
    void ComeBackForTrap();
    // Wide enough for every column's cells, as far as the screen allows;
    // never narrower, and not once the user has sized the window.
    void WidenForColumns();
    // A resize of the program's own, told apart from the user's; kept on the screen.
    void ResizeTo(QSize size);
    // Whether a size the window system brings answers the program's requests.
    bool IsProgramSize(QSize size);

    std::unique_ptr<WindowBinding> m_binding;
    bool m_rebuildQueued = false;
    // How many traps the trap thread had stored when Hide was pressed.
    std::optional<std::uint64_t> m_storedAtHide;
    int m_rebuilds = 0;
    QElapsedTimer m_lastRebuild;
    std::vector<QSize> m_asked;  // the sizes the program asked for lately
    bool m_answerDue = false;    // no other size has come since the last request
    bool m_userSized = false;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_hideButton = nullptr;
};

// The Event Viewer command: the one viewer of the session, created the
// first time, is made the target of 1004, reads the list, and comes back
// shown, restored from minimised, raised and active. Returns its handle.
winmsg::WindowHandle OpenEventViewerWindow(QWidget* parent);
// The viewer that the command shows, or null.
CEventViewerDlg* CurrentEventViewer();
// Deletes the viewer (at application end and in tests).
void DestroyEventViewer();

}  // namespace k71q::shell
