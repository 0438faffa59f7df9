#pragma once
// The panels of slot controls that the navigation bars carry: the rack (one
// control per shelf), the control shelf and a line shelf (one per card
// position). A panel copies colours, captions and ports from the managed
// objects into its controls on "Redisplay" and opens object windows on clicks.
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "node/ManagedObject.h"
#include "shell/QKSlot.h"
#include "shell/QtAdapters.h"

class QLabel;

namespace k71q::node {
class CShelf;
}

namespace k71q::shell {

class CMainFrame;
class CNavBar;

class CSlotPanel : public QWidget {
    Q_OBJECT
public:
    CSlotPanel(int templateId, CNavBar* owner, CMainFrame* frame);
    ~CSlotPanel() override;

    virtual bool Create() = 0;
    virtual void Layout(const QRect& rect) { (void)rect; }
    virtual int GetSlotCount() { return m_slotCount; }
    // The smallest panel whose every cell shows its whole caption.
    virtual QSize MinimumPanelSize() { return {0, 0}; }
    // WM_COMMAND 32781 as the panel handles it.
    virtual void OnRedisplay() {}

    int TemplateId() const { return m_templateId; }
    int FirstControlId() const { return m_firstId; }
    // The control of a dialog id, or null when there is none.
    CQKSlot* Control(int controlId) const;
    winmsg::WindowHandle Handle() const { return m_binding ? m_binding->Handle() : winmsg::kNoWindow; }
    // How often the panel was repainted because a redisplay changed something.
    int UpdateCount() const { return m_updates; }

protected:
    // Creates the child controls first .. first + count - 1 (and any extra).
    bool Create(int firstId, int count, const std::vector<int>& extraIds = {});
    bool event(QEvent* e) override;
    // Opens the object's window, or raises the one that shows it.
    void OpenObjectWindow(node::ObjectRef object);
    void FinishUpdate(bool changed);
    // The largest caption-fit size among the cells [first, first + count).
    QSize LargestCell(int first, int count) const;
    // Sets only what differs; true when it set something.
    static bool SetColorsIfChanged(CQKSlot& slot, std::uint32_t text, std::uint32_t back);
    static bool SetCaptionIfChanged(CQKSlot& slot, const std::string& caption);

    CNavBar* m_owner;
    CMainFrame* m_frame;
    int m_templateId;
    int m_firstId = 0;
    int m_slotCount = 0;
    std::vector<std::unique_ptr<CQKSlot>> m_controls;  // by control id - first id, then the extras
    std::vector<int> m_extraIds;

private:
    std::unique_ptr<WindowBinding> m_binding;
    int m_updates = 0;
};

class CShelfPanel : public CSlotPanel {
    Q_OBJECT
public:
    using CSlotPanel::CSlotPanel;
    void Layout(const QRect& rect) override;
    QSize MinimumPanelSize() override;
    void OpenSlotWindow(node::CShelf* shelf, int slot, int port);

protected:
    // Colours and ports of the cards; true when a control changed.
    bool RedisplaySlots(node::CShelf* shelf);
    virtual void LayoutExtras() {}
    // Each slot's cell: the panel's width split evenly, rounded down.
    int CellWidth();
    int m_lastSlotCount = 0;
};

class CRackPanel final : public CSlotPanel {
    Q_OBJECT
public:
    CRackPanel(CNavBar* owner, CMainFrame* frame) : CSlotPanel(2003, owner, frame) {}
    bool Create() override;
    void Layout(const QRect& rect) override;
    QSize MinimumPanelSize() override;
    void OnRedisplay() override;
    void OpenShelfWindow(int n);

private:
    void OnClicked(int index, slotctl::SlotEventId event);
};

class CControlShelfPanel final : public CShelfPanel {
    Q_OBJECT
public:
    CControlShelfPanel(CNavBar* owner, CMainFrame* frame) : CShelfPanel(2004, owner, frame) {}
    bool Create() override;
    void OnRedisplay() override;
    void OnSlotClicked(int slot, int port);
};

class CLineShelfPanel final : public CShelfPanel {
    Q_OBJECT
public:
    CLineShelfPanel(CNavBar* owner, CMainFrame* frame, int index)
        : CShelfPanel(103, owner, frame), m_index(index) {}
    bool Create() override;
    int GetSlotCount() override;
    void OnRedisplay() override;
    void OnSlotClicked(int slot, int port);
    int ShelfIndex() const { return m_index; }
    QLabel* NumberLabel() const { return m_number; }

protected:
    void LayoutExtras() override;

private:
    int m_index;
    QLabel* m_number = nullptr;
};

}  // namespace k71q::shell
