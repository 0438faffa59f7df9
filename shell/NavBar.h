#pragma once
// The docking bars that draw the node: the rack bar, the control-shelf bar and
// twelve line-shelf bars. A visible bar is active: its panel is attached to
// the bar's object, so the object is polled and the panel gets "Redisplay".
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QDockWidget>

#include <array>
#include <string>
#include <vector>

#include "node/ManagedObject.h"

class QScrollArea;

namespace k71q::shell {

class CMainFrame;
class CSlotPanel;

// A docking bar the user can see: not hidden, and not tabbed behind another
// bar. Only such a bar is ticked and polled.
bool IsBarShown(const QDockWidget* bar);

class CNavBar : public QDockWidget {
    Q_OBJECT
public:
    CNavBar(CMainFrame* frame, int barId);
    ~CNavBar() override;

    // Sizes the bar to its template (dialog units) and sets the caption.
    void Create(int templateId);
    virtual void CreatePanel() {}
    virtual node::CManagedObject* GetManagedObject() { return nullptr; }
    virtual std::string GetTitle();
    void Activate();
    void Deactivate();
    bool IsActive() const { return m_active; }
    bool IsDragging() const { return m_dragging; }
    void ResizePanel();
    // The bar never shrinks below the size at which its panel's cells show
    // their captions; its preferred size is the template's.
    void UpdateMinimumSize();
    // The bar's height at which its cells show whole without scrolling
    // up or down.
    int NeededHeight() const;
    // Asks the frame for the height the cells need (docked bars only).
    void GrowToClient();

    int BarId() const { return m_barId; }
    int TemplateId() const { return m_templateId; }
    CSlotPanel* Panel() const { return m_panel; }
    QWidget* Client() const { return m_client; }
    // The scroll area around the client, what the dock lays out.
    QScrollArea* Scroller() const { return m_scroller; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void SetPanel(CSlotPanel* panel);

    CMainFrame* m_frame;

private:
    void SetDragging(bool dragging);
    // Activation follows what the user sees, however the bar was hidden or shown.
    void OnVisibilityChanged();

    int m_barId;
    int m_templateId = 0;
    bool m_active = false;
    bool m_dragging = false;
    node::ObjectRef m_attached;  // the reference an active bar holds
    QScrollArea* m_scroller = nullptr;
    QWidget* m_client = nullptr;
    int m_minimumForWidth = -1;  // the bar width the client's minimum was made for
    CSlotPanel* m_panel = nullptr;  // child of m_client, deleted with the bar
    QMetaObject::Connection m_visibility;
};

class CRackBar final : public CNavBar {
    Q_OBJECT
public:
    explicit CRackBar(CMainFrame* frame) : CNavBar(frame, 2035) {}
    void CreatePanel() override;
    node::CManagedObject* GetManagedObject() override;
};

class CControlShelfBar final : public CNavBar {
    Q_OBJECT
public:
    explicit CControlShelfBar(CMainFrame* frame) : CNavBar(frame, 2036) {}
    void CreatePanel() override;
    node::CManagedObject* GetManagedObject() override;
    std::string GetTitle() override { return "MCS"; }
};

class CLineShelfBar final : public CNavBar {
    Q_OBJECT
public:
    CLineShelfBar(CMainFrame* frame, int index) : CNavBar(frame, 2037 + index), m_index(index) {}
    // Picks the narrow template for 4 positions, the middle one for 9.
    void CreateForShelf();
    void CreatePanel() override;
    node::CManagedObject* GetManagedObject() override;
    int ShelfIndex() const { return m_index; }

private:
    int m_index;
};

// The fourteen bars of a main frame (a child object of the frame).
class CNavBars : public QObject {
    Q_OBJECT
public:
    CNavBars(CMainFrame* frame, bool lineShelfBarsHidden);
    ~CNavBars() override;
    static CNavBars* Of(const CMainFrame* frame);

    CRackBar* Rack() const { return m_rack; }
    CControlShelfBar* ControlShelf() const { return m_control; }
    CLineShelfBar* LineShelf(int index) const;
    CNavBar* BarOfCommand(int commandId) const;

    // The bar commands (Rack, MCS, LCS1-12); true when handled.
    bool OnCommand(int commandId);
    void ToggleBar(CNavBar* bar);
    // Check marks and enabling of the bar commands.
    void UpdateBarCommands();
    // Activation follows visibility; the first call also lays the rack out
    // again and hides the bars of absent line shelves.
    void OnFramePaint();
    bool IsAnyDragging() const;
    // The active bars' panels read their objects' colours again.
    void RedisplayPanels();
    // Shares the top dock area's height among its lines: the top line (the
    // rack's) first, then the others as far as the room goes; the object
    // windows keep their minimum and the error bar its own height. Runs once
    // per event-loop pass however often it is asked for.
    void RequestFit();
    bool IsFitPending() const { return m_fitPending; }
    void FitDockLines();
    // A docked bar was hidden: the next fit gives the lines that its room
    // stretched the heights they had before, and the rest to the windows.
    void NoteHidden(CNavBar* hidden);

private:
    // The rack, the control shelf and the twelve line shelves.
    std::vector<CNavBar*> AllBars() const;
    // When the bars lack room, a frame at its first size grows, within the
    // screen, by `height` and by what the widest bar lacks: the size it
    // would have (its own size when it keeps it).
    QSize GrownFrameSize(int height) const;
    // Resizes the frame to such a size, moving it back onto the screen.
    void GrowFrame(QSize grown);

    CMainFrame* m_frame;
    bool m_fitPending = false;
    QSize m_autoSize;  // the frame's size at its first paint, or as GrowFrame left it
    std::vector<std::pair<QPointer<CNavBar>, int>> m_heldHeights;  // see NoteHidden
    CRackBar* m_rack = nullptr;
    CControlShelfBar* m_control = nullptr;
    std::array<CLineShelfBar*, 12> m_lines{};
    bool m_painted = false;
};

}  // namespace k71q::shell
