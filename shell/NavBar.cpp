#include "shell/NavBar.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <map>
#include <vector>

#include "node/Shelf.h"
#include "pages/TemplateLayout.h"
#include "node/System.h"
#include "shell/MainFrame.h"
#include "shell/ScreenFit.h"
#include "shell/SlotPanel.h"

namespace k71q::shell {

namespace {

// The bar's template in pixels for the bar's font.
QSize TemplateSize(int templateId, const QFont& font) {
    int w = 0, h = 0;
    switch (templateId) {
        case 2035: w = 132, h = 54; break;
        case 2036: w = 176, h = 71; break;
        case 179: w = 55, h = 72; break;
        case 2058: w = 108, h = 72; break;
        default: w = 204, h = 72; break;
    }
    return pages::DialogUnitsToPixels(w, h, font);
}

// What a dock line adds around a bar: its frame and the separator.
constexpr int kDockMargin = 24;

// The bar's client: the panel's parent. Its minimum is the size at which
// every cell shows its whole caption.
class CBarClient final : public QWidget {
public:
    using QWidget::QWidget;
};

// What the dock lays out: the client in a scroller. The dock line gets the
// template's size (or the captions' size when larger) as the bar's preference,
// but its minimum does not follow the client's: when the screen cannot give a
// bar its size, the cells keep theirs and the bar scrolls, so the frame always
// fits the screen and the layout never feeds the panel's needs back into the
// frame's size.
class CBarScroller final : public QScrollArea {
public:
    explicit CBarScroller(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    void SetPreferred(QSize size) {
        m_preferred = size;
        updateGeometry();
    }
    QSize sizeHint() const override {
        const QWidget* client = widget();
        return client ? m_preferred.expandedTo(client->minimumSize()) : m_preferred;
    }
    QSize minimumSizeHint() const override {
        // Never below the captions' width while the screen has room for it;
        // a line high, with room for a scroll bar.
        const QWidget* client = widget();
        // The width keeps room for the vertical scroll bar that a short bar shows.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        int width = client ? client->minimumWidth() + bar : 0;
        if (const QScreen* s = screen()) width = std::min(width, s->availableGeometry().width() - kDockMargin);
        const int height = std::min(client ? client->minimumHeight() : 0, fontMetrics().height()) + bar;
        return {width, height};
    }

private:
    QSize m_preferred;
};

}  // namespace

bool IsBarShown(const QDockWidget* bar) {
    if (!bar || bar->isHidden()) return false;
    auto* frame = qobject_cast<QMainWindow*>(bar->parentWidget());
    if (!frame || bar->isFloating() || frame->tabifiedDockWidgets(const_cast<QDockWidget*>(bar)).isEmpty()) return true;
    // The frame's tab bars name each tabbed bar by its address; only the
    // current tab is on screen.
    for (const QTabBar* tabs : frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (tabs->isHidden()) continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabData(i).value<quintptr>() == reinterpret_cast<quintptr>(bar)) return i == tabs->currentIndex();
    }
    return true;
}

// ---- CNavBar -------------------------------------------------------------------------

CNavBar::CNavBar(CMainFrame* frame, int barId) : QDockWidget(frame), m_frame(frame), m_barId(barId) {
    setObjectName(QStringLiteral("Bar%1").arg(barId));
    setProperty("controlId", barId);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    m_scroller = new CBarScroller(this);
    m_client = new CBarClient(m_scroller);
    m_client->installEventFilter(this);
    m_scroller->setWidget(m_client);
    setWidget(m_scroller);
    m_visibility = connect(this, &QDockWidget::visibilityChanged, this, [this] { OnVisibilityChanged(); });
}

// The frame is half gone when its children are deleted: no call back to it.
CNavBar::~CNavBar() {
    disconnect(m_visibility);
    Deactivate();
}

void CNavBar::OnVisibilityChanged() {
    if (IsBarShown(this)) Activate();
    else Deactivate();
    CNavBars* bars = m_frame ? CNavBars::Of(m_frame) : nullptr;
    // Told before the frame's layout shares the bar's room out.
    if (bars && isHidden()) bars->NoteHidden(this);
    if (bars) bars->UpdateBarCommands();
}

void CNavBar::Create(int templateId) {
    m_templateId = templateId;
    QSize size = TemplateSize(templateId, font());
    static_cast<CBarScroller*>(m_scroller)->SetPreferred(size);
    m_client->resize(size);
    resize(size);
    setWindowTitle(QString::fromStdString(GetTitle()));
}

std::string CNavBar::GetTitle() {
    node::CManagedObject* object = GetManagedObject();
    return object ? object->GetName() : std::string();
}

void CNavBar::SetPanel(CSlotPanel* panel) {
    m_panel = panel;
    if (m_panel) m_panel->Create();
    UpdateMinimumSize();
}

void CNavBar::UpdateMinimumSize() {
    if (!m_panel) return;
    // The panel sits 5 pixels inside the client on every side.
    QSize minimum = m_panel->MinimumPanelSize() + QSize(10, 10);
    // The height a cell needs grows with its width (a wider cell draws a
    // bigger circle), and the width changes when a scroll bar comes or goes:
    // at one bar width the minimum only grows, so the two cannot chase.
    const int width = m_scroller->width();
    if (width == m_minimumForWidth) minimum = minimum.expandedTo(m_client->minimumSize());
    m_minimumForWidth = width;
    if (minimum == m_client->minimumSize()) return;
    m_client->setMinimumSize(minimum);
    m_scroller->updateGeometry();
    GrowToClient();
}

int CNavBar::NeededHeight() const {
    const QSize room = m_scroller->maximumViewportSize();
    int needed = height() - room.height() + m_client->minimumHeight();
    if (m_client->minimumWidth() > room.width())
        needed += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroller);
    return needed;
}

void CNavBar::GrowToClient() {
    // A docked bar keeps the size it was laid out with; when its cells need
    // more height the frame shares out what the object windows can spare;
    // the rest scrolls.
    if (!m_frame || !isVisible() || isFloating() || NeededHeight() <= height()) return;
    if (CNavBars* bars = CNavBars::Of(m_frame)) bars->RequestFit();
}

void CNavBar::Activate() {
    if (m_active) return;
    if (node::CManagedObject* object = GetManagedObject(); object && m_panel) {
        object->AttachWindow(m_panel->Handle());
        m_attached = node::ObjectRef(object);
        object->QueueRefresh();
    }
    m_active = true;
}

void CNavBar::Deactivate() {
    if (!m_active) return;
    if (m_attached) {
        if (m_panel) m_attached->DetachWindow(m_panel->Handle());
        m_attached.Reset();
    }
    m_active = false;
}

void CNavBar::ResizePanel() {
    if (!m_panel) return;
    m_panel->Layout(m_client->rect());
    // Wider cells draw bigger port circles: the height they need follows.
    UpdateMinimumSize();
}

bool CNavBar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_client && e->type() == QEvent::Resize) ResizePanel();
    return QDockWidget::eventFilter(watched, e);
}

void CNavBar::SetDragging(bool dragging) {
    if (m_dragging == dragging) return;
    m_dragging = dragging;
    if (CNavBars* bars = m_frame ? CNavBars::Of(m_frame) : nullptr) m_frame->SetBarDragging(bars->IsAnyDragging());
    else if (m_frame) m_frame->SetBarDragging(dragging);
}

bool CNavBar::event(QEvent* e) {
    // A press on the bar's title or frame starts a drag or resize; the busy
    // gate holds the worker threads' posts until the button is let go.
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
            SetDragging(true);
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::Hide:
            SetDragging(false);
            break;
        default:
            break;
    }
    return QDockWidget::event(e);
}

void CNavBar::closeEvent(QCloseEvent* e) {
    QDockWidget::closeEvent(e);
    if (e->isAccepted()) Deactivate();
}

// ---- the three bars -----------------------------------------------------------------

void CRackBar::CreatePanel() { SetPanel(new CRackPanel(this, m_frame)); }

node::CManagedObject* CRackBar::GetManagedObject() { return node::CSystem::GetSystem(); }

void CControlShelfBar::CreatePanel() { SetPanel(new CControlShelfPanel(this, m_frame)); }

node::CManagedObject* CControlShelfBar::GetManagedObject() { return node::CSystem::GetSystem()->GetControlShelf(); }

void CLineShelfBar::CreateForShelf() {
    int templateId = 2037;
    if (node::CLineShelf* shelf = node::CSystem::GetSystem()->GetLineShelf(m_index)) {
        int cells = shelf->GetSlotCount() + 1;
        if (cells == 5) templateId = 179;
        else if (cells == 10) templateId = 2058;
    }
    Create(templateId);
}

void CLineShelfBar::CreatePanel() { SetPanel(new CLineShelfPanel(this, m_frame, m_index)); }

node::CManagedObject* CLineShelfBar::GetManagedObject() { return node::CSystem::GetSystem()->GetLineShelf(m_index); }

// ---- CNavBars -----------------------------------------------------------------------

namespace {
constexpr int kLineShelvesPerRow = 3;
}

CNavBars::CNavBars(CMainFrame* frame, bool lineShelfBarsHidden) : QObject(frame), m_frame(frame) {
    setObjectName("NavBars");
    m_rack = new CRackBar(frame);
    m_rack->Create(2035);
    frame->addDockWidget(Qt::TopDockWidgetArea, m_rack);
    m_rack->CreatePanel();
    m_control = new CControlShelfBar(frame);
    m_control->Create(2036);
    m_control->CreatePanel();
    // The control shelf sits beside the rack when the screen holds both at
    // their captions' width, else on a line of its own.
    const int screenWidth = frame->screen() ? frame->screen()->availableGeometry().width() : 0;
    const int both = m_rack->Client()->minimumWidth() + m_control->Client()->minimumWidth() + 2 * kDockMargin;
    if (screenWidth <= 0 || both <= screenWidth) {
        frame->addDockWidget(Qt::TopDockWidgetArea, m_control);
        frame->splitDockWidget(m_rack, m_control, Qt::Horizontal);
    } else {
        frame->addDockWidget(Qt::TopDockWidgetArea, m_control, Qt::Vertical);
    }
    for (int i = 0; i < 12; ++i) {
        auto* bar = new CLineShelfBar(frame, i);
        bar->CreateForShelf();
        bar->CreatePanel();
        m_lines[static_cast<std::size_t>(i)] = bar;
    }
    // Line-shelf bars go below, as many to a dock line as the screen holds at
    // their smallest (at most three): more would squeeze the cells below
    // their captions or push the frame past the screen.
    int perRow = kLineShelvesPerRow;
    if (screenWidth > 0) {
        const int widest = m_lines[0]->Client()->minimumWidth() + kDockMargin;
        perRow = std::clamp(screenWidth / std::max(1, widest), 1, kLineShelvesPerRow);
    }
    CNavBar* left = nullptr;
    for (int i = 0; i < 12; ++i) {
        CLineShelfBar* bar = m_lines[static_cast<std::size_t>(i)];
        if (i % perRow == 0) frame->addDockWidget(Qt::TopDockWidgetArea, bar, Qt::Vertical);
        else frame->splitDockWidget(left, bar, Qt::Horizontal);
        left = bar;
        if (lineShelfBarsHidden) bar->hide();
    }
}

CNavBars::~CNavBars() = default;

CNavBars* CNavBars::Of(const CMainFrame* frame) {
    return frame ? frame->findChild<CNavBars*>("NavBars", Qt::FindDirectChildrenOnly) : nullptr;
}

CLineShelfBar* CNavBars::LineShelf(int index) const {
    if (index < 0 || index >= 12) return nullptr;
    return m_lines[static_cast<std::size_t>(index)];
}

CNavBar* CNavBars::BarOfCommand(int commandId) const {
    if (commandId == cmd::Rack) return m_rack;
    if (commandId == cmd::Mcs) return m_control;
    if (commandId >= cmd::Lcs1 && commandId <= cmd::Lcs12) return LineShelf(commandId - cmd::Lcs1);
    return nullptr;
}

bool CNavBars::OnCommand(int commandId) {
    CNavBar* bar = BarOfCommand(commandId);
    if (!bar) return false;
    ToggleBar(bar);
    return true;
}

void CNavBars::ToggleBar(CNavBar* bar) {
    if (!bar || !bar->GetManagedObject()) return;
    if (IsBarShown(bar)) {
        bar->hide();
        bar->Deactivate();
    } else {
        // A bar tabbed behind another comes to the front.
        bar->show();
        bar->raise();
        bar->Activate();
    }
    UpdateBarCommands();
    RequestFit();
}

void CNavBars::UpdateBarCommands() {
    for (int id = cmd::Rack; id <= cmd::Lcs12; ++id) {
        CNavBar* bar = BarOfCommand(id);
        QAction* action = m_frame->Action(id);
        if (!bar || !action) continue;
        action->setCheckable(true);
        action->setChecked(IsBarShown(bar));
        action->setEnabled(bar->GetManagedObject() != nullptr);
    }
}

void CNavBars::OnFramePaint() {
    const std::vector<CNavBar*> all = AllBars();
    if (!m_painted) {
        m_painted = true;
        m_autoSize = m_frame->size();
        m_rack->ResizePanel();
        for (auto* bar : m_lines)
            if (!bar->GetManagedObject()) bar->hide();
        RequestFit();
    }
    for (CNavBar* bar : all) {
        if (IsBarShown(bar)) bar->Activate();
        else bar->Deactivate();
    }
    UpdateBarCommands();
}

void CNavBars::RequestFit() {
    if (m_fitPending) return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        FitDockLines();
    });
}

void CNavBars::NoteHidden(CNavBar* hidden) {
    if (!m_frame->isVisible() || hidden->isFloating()) return;
    // The first note since the last fit holds the heights from before it.
    for (CNavBar* bar : AllBars()) {
        if (!bar || bar == hidden || bar->isHidden() || bar->isFloating()) continue;
        if (std::none_of(m_heldHeights.begin(), m_heldHeights.end(), [bar](const auto& h) { return h.first == bar; }))
            m_heldHeights.emplace_back(bar, bar->height());
    }
    RequestFit();
}

void CNavBars::FitDockLines() {
    // The heights from before a bar was hidden count for this fit only.
    std::vector<std::pair<QPointer<CNavBar>, int>> held;
    held.swap(m_heldHeights);
    QMdiArea* mdi = m_frame->MdiArea();
    if (!m_frame->isVisible() || !mdi) return;
    // The frame lays its bars out without the hidden one before they are measured.
    if (QLayout* layout = m_frame->layout(); layout && !held.empty()) layout->activate();
    // The docked bars of the top area, a line for each height they start at.
    std::map<int, std::vector<CNavBar*>> lines;
    for (CNavBar* bar : AllBars())
        if (bar && !bar->isHidden() && !bar->isFloating() && m_frame->dockWidgetArea(bar) == Qt::TopDockWidgetArea)
            lines[bar->y()].push_back(bar);
    if (lines.empty()) return;
    struct Line {
        CNavBar* bar;  // the one resizeDocks is told about
        int now;
        int needed;
        int minimum;
        int given = 0;
        int before = 0;  // its height before a bar was hidden, 0 when not known
    };
    std::vector<Line> fit;
    // The room above the object windows' floor (less than none while the floor yields).
    const int spare = std::max(0, m_frame->MdiFloor() - m_frame->MdiLeast());
    int room = mdi->height() - m_frame->MdiFloor();
    bool anyShort = false;
    for (auto& [y, bars] : lines) {
        Line line{bars.front(), 0, 0, 0};
        for (CNavBar* bar : bars) {
            line.now = std::max(line.now, bar->height());
            line.needed = std::max(line.needed, bar->NeededHeight());
            line.minimum = std::max(line.minimum, bar->minimumSizeHint().height());
            for (const auto& [b, height] : held)
                if (b == bar) line.before = std::max(line.before, height);
        }
        line.needed = std::max(line.needed, line.minimum);
        anyShort |= line.now < line.needed;
        room += line.now;
        fit.push_back(line);
    }
    int needed = 0;
    for (const Line& line : fit) needed += line.needed;
    // The error bar below keeps its own height: the layout that made room for
    // a bar that came, or that met the frame at a size the window manager had
    // not yet left, may have taken some of it, and would give it to the
    // object windows when the frame grows again.
    QDockWidget* errorBar = m_frame->ErrorBar();
    int errorOwn = 0;
    if (errorBar && !errorBar->isHidden() && !errorBar->isFloating() &&
        m_frame->dockWidgetArea(errorBar) == Qt::BottomDockWidgetArea)
        errorOwn = m_frame->ErrorBarHeight();
    if (errorOwn > 0) {
        room += errorBar->height();
        needed += errorOwn;
        anyShort |= errorBar->height() < errorOwn;
    }
    // A user's larger sizes stay while every line shows its cells; what the
    // floor yielded and the lines no longer need goes back to the windows.
    if (!anyShort) {
        const int stillYielded = std::clamp(needed - room, 0, spare);
        if (stillYielded < m_frame->MdiYield()) m_frame->YieldMdiFloor(stillYielded);
        // The room of a bar the user hid goes to the object windows, not to
        // the lines that the layout stretched into it.
        bool back = false;
        QList<QDockWidget*> docks;
        QList<int> sizes;
        for (const Line& line : fit) {
            const int height = line.before > 0 ? std::max(line.before, line.needed) : line.now;
            back |= height < line.now;
            docks.push_back(line.bar);
            sizes.push_back(std::min(height, line.now));
        }
        if (back) m_frame->resizeDocks(docks, sizes, Qt::Vertical);
        return;
    }
    // A frame at its first size grows by the whole shortfall in this same fit,
    // and the lines take that growth: measured again after the resize, the
    // layout would have shared it with the other bars and left the lines short.
    QSize grown = m_frame->size();
    if (needed > room) grown = GrownFrameSize(needed - room);
    room += grown.height() - m_frame->height();
    // The rack's line first: it names the shelves and opens the others.
    for (Line& line : fit) room -= line.given = line.minimum;
    room -= errorOwn;
    auto grant = [&room](Line& line, int upTo) {
        const int more = std::clamp(upTo - line.given, 0, std::max(room, 0));
        line.given += more;
        room -= more;
    };
    grant(fit.front(), fit.front().needed);
    // The other lines share the rest evenly, none past its need.
    std::vector<Line*> rest;
    for (std::size_t i = 1; i < fit.size(); ++i) rest.push_back(&fit[i]);
    std::sort(rest.begin(), rest.end(),
              [](const Line* a, const Line* b) { return a->needed - a->given < b->needed - b->given; });
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const int share = room / static_cast<int>(rest.size() - i);
        grant(*rest[i], std::min(rest[i]->needed, rest[i]->given + share));
    }
    // When the floor's spare makes every line whole, the lines take it; when
    // some would stay cut anyway, the windows keep their floor and the lines scroll.
    int yield = 0;
    for (const Line& line : fit) yield += std::max(0, line.needed - line.given);
    if (yield > spare) yield = 0;
    if (yield > 0)
        for (Line& line : fit) line.given = std::max(line.given, line.needed);
    m_frame->YieldMdiFloor(yield);
    QList<QDockWidget*> docks;
    QList<int> sizes;
    for (const Line& line : fit) {
        docks.push_back(line.bar);
        sizes.push_back(line.given);
    }
    if (errorOwn > 0) {
        docks.push_back(errorBar);
        sizes.push_back(errorOwn);
    }
    m_frame->resizeDocks(docks, sizes, Qt::Vertical);
    // The docks hold their new sizes first, so the resize's layout gives the
    // growth to them and leaves the object windows and the error bar as they are.
    if (grown != m_frame->size()) GrowFrame(grown);
}

QSize CNavBars::GrownFrameSize(int height) const {
    // Only a frame at its first size or at one given here: a size the user
    // chose or the profile restored stays.
    const QSize size = m_frame->size();
    if (size != m_autoSize || m_frame->PlacementRestored() || m_frame->isMaximized() || m_frame->isFullScreen())
        return size;
    const QScreen* screen = m_frame->screen();
    if (!screen) return size;
    // The bars' widest client, where a bar's view is narrower than it.
    int width = 0;
    for (CNavBar* bar : AllBars())
        if (bar && !bar->isHidden() && !bar->isFloating())
            width = std::max(width, bar->Client()->minimumWidth() - bar->Scroller()->maximumViewportSize().width());
    const QSize decoration = m_frame->frameGeometry().size() - size;
    return (size + QSize(std::max(width, 0), height)).boundedTo(screen->availableGeometry().size() - decoration);
}

void CNavBars::GrowFrame(QSize grown) {
    // Known before the resize's own events ask about it.
    m_autoSize = grown;
    m_autoSize = ResizeWithinScreen(m_frame, grown);
}

bool CNavBars::IsAnyDragging() const {
    const std::vector<CNavBar*> all = AllBars();
    return std::any_of(all.begin(), all.end(), [](const CNavBar* bar) { return bar && bar->IsDragging(); });
}

void CNavBars::RedisplayPanels() {
    for (CNavBar* bar : AllBars())
        if (bar->IsActive() && bar->Panel()) bar->Panel()->OnRedisplay();
}

std::vector<CNavBar*> CNavBars::AllBars() const {
    std::vector<CNavBar*> all{m_rack, m_control};
    all.insert(all.end(), m_lines.begin(), m_lines.end());
    return all;
}

}  // namespace k71q::shell
