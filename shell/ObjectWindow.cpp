#include "shell/ObjectWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "node/Connection.h"
#include "node/Link.h"
#include "node/NodeTypes.h"
#include "node/System.h"
#include "pages/EquipmentPages.h"
#include "pages/PageFactory.h"
#include "pages/PageStrings.h"
#include "platform/winmsg/Commands.h"
#include "shell/Icons.h"
#include "shell/MainFrame.h"
#include "shell/PmGraphDlg.h"
#include "shell/TemplateProgressDlg.h"
#include "shell/NewConnectionDlg.h"

namespace k71q::shell {
namespace {

constexpr int kInitialWidth = 500;
constexpr int kInitialHeight = 267;

CPelmView::TemplatePathChooser& Chooser() {
    static CPelmView::TemplatePathChooser chooser;
    return chooser;
}

std::string ChooseTemplatePath(QWidget* parent, bool save) {
    if (Chooser()) return Chooser()(parent, save);
    QFileDialog dialog(parent);
    dialog.setNameFilters({"Zentrel Template(*.ztt)", "All Files (*.*)"});
    dialog.setDefaultSuffix("ztt");
    // Saving may create a file and asks before overwriting one; opening
    // needs an existing file.
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    return ExecFileDialog(dialog).toStdString();
}

// The pages feed the frame's busy gate and reach the message-box seam and
// the Save command through these hooks.
void InstallPageHooks(CMainFrame& frame) {
    std::weak_ptr<FrameLink> link = frame.Link();
    pages::PageHooks hooks;
    hooks.pageCommand = [link](bool setFocus, bool killFocus) {
        if (auto l = link.lock(); l && l->MainWindow() != winmsg::kNoWindow) l->Gate().OnPageCommand(setFocus, killFocus);
    };
    hooks.messageBox = [](const std::string& text) { MessageBoxes::Show(text); };
    hooks.save = [link] {
        if (auto l = link.lock()) winmsg::PostCommand(l->MainWindow(), cmd::Save);
    };
    hooks.pmGraph = [](node::CPm* pm, int far, QWidget* parent) { RunPmGraph(pm, far, parent); };
    hooks.showEndPoint = [f = QPointer<CMainFrame>(&frame)](node::CManagedObject* connection, bool endA) {
        if (!f) return;
        if (node::ObjectRef link = EndPointLink(connection, endA)) OpenObjectWindow(*f, std::move(link));
    };
    hooks.showConnection = [f = QPointer<CMainFrame>(&frame)](int id) {
        if (!f) return false;
        return OpenConnectionWindow(*f, id) != nullptr;
    };
    hooks.newConnection = [f = QPointer<CMainFrame>(&frame)](int shelf, int slot, int port, int vpi, int vci) {
        if (f) RunNewConnectionDlg(f, shelf, slot, port, vpi, vci);
    };
    pages::SetPageHooks(std::move(hooks));
}

}  // namespace

// ---- CPelmPage ---------------------------------------------------------------------

CPelmPage::CPelmPage(std::unique_ptr<pages::CObjectPage> page, node::ObjectRef object, QWidget* parent)
    : QScrollArea(parent), m_object(std::move(object)), m_page(std::move(page)) {
    setFrameShape(QFrame::NoFrame);
}

QSize CPelmPage::sizeHint() const { return m_page ? m_page->TemplateSize() : QScrollArea::sizeHint(); }

QSize CPelmPage::minimumSizeHint() const {
    const int line = fontMetrics().height();
    return {8 * line, 3 * line};
}

QSize CPelmPage::PageNeed() const { return m_page ? m_page->minimumSize() : QSize(0, 0); }

QSize CPelmPage::Shortfall() const {
    if (!m_page || !m_created) return {0, 0};
    return (PageNeed() - maximumViewportSize()).expandedTo(QSize(0, 0));
}

bool CPelmPage::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) emit PageResized();
    return handled;
}

CPelmPage::~CPelmPage() {
    // The page is a child widget of this tab: delete it before the scroll area would.
    m_page.reset();
}

bool CPelmPage::OnSetActive() {
    if (!m_page) return false;
    if (!m_created) {
        m_page->Create(viewport());
        setWidget(m_page.get());
        m_created = true;
    }
    m_page->SetActive(true);
    m_page->OnObjectChanged();
    return true;
}

void CPelmPage::OnKillActive() {
    if (m_page) m_page->SetActive(false);
}

// ---- CPelmDoc ----------------------------------------------------------------------

void CPelmDoc::SetObject(node::CManagedObject* object) {
    m_object = object;
    if (!object) return;
    m_title = object->GetName();
    if (m_view && m_view->ChildFrame()) m_view->ChildFrame()->setWindowTitle(QString::fromStdString(m_title));
}

void CPelmDoc::ShowInNewWindow(node::ObjectRef object) {
    if (!object || !m_view || !m_view->Frame()) return;
    OpenObjectWindow(*m_view->Frame(), std::move(object));
}

bool CPelmDoc::ShowObject(node::ObjectRef object, bool inThisWindow) {
    if (!object) return false;
    if (inThisWindow && m_view) m_view->ShowObject(std::move(object));
    else ShowInNewWindow(std::move(object));
    return true;
}

bool CPelmDoc::ShowObjectById(int connectionId, bool inThisWindow) {
    node::ObjectRef connection = node::CSystem::GetSystem()->FindConnection(connectionId);
    if (!connection) return false;
    ShowObject(std::move(connection), inThisWindow);
    return true;
}

bool CPelmDoc::ShowEndPointA(node::CManagedObject* connection, bool inThisWindow) {
    return ShowObject(EndPointLink(connection, true), inThisWindow);
}

bool CPelmDoc::ShowEndPointZ(node::CManagedObject* connection, bool inThisWindow) {
    return ShowObject(EndPointLink(connection, false), inThisWindow);
}

node::ObjectRef EndPointLink(node::CManagedObject* object, bool endA) {
    auto* connection = dynamic_cast<node::CConnection*>(object);
    if (!connection) return {};
    int shelf = 0, slot = 0, port = 0;
    if (endA) connection->GetEndpointA(shelf, slot, port);
    else connection->GetEndpointZ(shelf, slot, port);
    const int vpi = connection->GetInt(endA ? node::kConnVpiA : node::kConnVpiZ);
    const int vci = connection->GetInt(endA ? node::kConnVciA : node::kConnVciZ);
    node::CSystem* system = node::CSystem::GetSystem();
    node::ObjectRef table = system->FindObject(shelf + 1, slot, port, 0, 1);
    // End Z may sit on the other trunk card.
    if (!endA && shelf == 0 && !dynamic_cast<node::CLinkManager*>(table.get()))
        table = system->FindObject(1, slot == 5 ? 6 : 5, port, 0, 1);
    auto* links = dynamic_cast<node::CLinkManager*>(table.get());
    if (!links) return {};
    node::Ref<node::CVirtualLink> link = links->FindOrCreateLink(vpi, vci, true);
    if (!link) return {};
    link->SetLinkId(static_cast<std::int32_t>(connection->GetKey()));
    return node::ObjectRef(link.get());
}

// ---- CPelmView ---------------------------------------------------------------------

CPelmView::CPelmView(CMainFrame* frame, QMdiSubWindow* childFrame)
    : QWidget(childFrame), m_frame(frame), m_childFrame(childFrame), m_doc(this) {
    setObjectName("CPelmView");
    m_binding = std::make_unique<WindowBinding>(this);
    // The sheet fills the window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The property sheet's keys for its pages; Ctrl+Tab stays the MDI area's.
    QWidget* window = childFrame ? static_cast<QWidget*>(childFrame) : this;
    for (auto [key, step] : {std::pair{QKeyCombination(Qt::CTRL, Qt::Key_PageDown), 1},
                             std::pair{QKeyCombination(Qt::CTRL, Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { TurnPage(step); });
    }
}

CPelmView::~CPelmView() {
    // No post reaches the view from here on; the object still learns which
    // window leaves it.
    const winmsg::WindowHandle window = Handle();
    m_binding.reset();
    ClearObject(window);
}

void CPelmView::SetTemplatePathChooser(TemplatePathChooser chooser) { Chooser() = std::move(chooser); }

void CPelmView::AddPage(node::PageDescriptor page) { m_pending.push_back(std::move(page)); }

std::vector<CPelmPage*> CPelmView::Tabs() const {
    std::vector<CPelmPage*> out;
    if (!m_sheet) return out;
    for (int i = 0; i < m_sheet->count(); ++i)
        if (auto* tab = qobject_cast<CPelmPage*>(m_sheet->widget(i))) out.push_back(tab);
    return out;
}

pages::CObjectPage* CPelmView::FirstPage() const {
    auto tabs = Tabs();
    return tabs.empty() ? nullptr : tabs.front()->Page();
}

void CPelmView::ClearObject(winmsg::WindowHandle window) {
    node::CManagedObject* old = m_doc.Object();
    m_doc.SetObject(nullptr);
    if (old) {
        // The display count holds the object until EndDisplay.
        old->DetachWindowEverywhere(window);
        old->DetachWindow(window);
    }
    if (m_sheet) {
        m_sheet->disconnect(this);
        for (int i = m_sheet->count() - 1; i >= 0; --i) {
            QWidget* tab = m_sheet->widget(i);
            m_sheet->removeTab(i);
            delete tab;
        }
        delete m_sheet;
        m_sheet = nullptr;
    }
    m_activeTab = -1;
    if (old) old->EndDisplay();
}

void CPelmView::ShowObject(node::ObjectRef object) {
    if (!object) return;
    setUpdatesEnabled(false);
    int restoreIndex = 0;
    if (m_doc.Object() && m_sheet) restoreIndex = m_sheet->currentIndex();
    // The new object is held before the old one lets go (it may be its child).
    node::ObjectRef keep = object;
    ClearObject(Handle());

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName("PropertySheet");
    m_pending.clear();
    object->AddPages(*this);
    for (auto& descriptor : m_pending) {
        std::unique_ptr<pages::CObjectPage> page = pages::MakePage(descriptor);
        if (!page) continue;
        QString caption = page->Caption();
        auto* tab = new CPelmPage(std::move(page), descriptor.object, m_sheet);
        connect(tab, &CPelmPage::PageResized, this, &CPelmView::GrowForPageLater);
        m_sheet->addTab(tab, caption);
    }
    m_pending.clear();
    if (restoreIndex >= 0 && restoreIndex < m_sheet->count()) m_sheet->setCurrentIndex(restoreIndex);
    layout()->addWidget(m_sheet);
    m_sheet->show();
    GrowFrameToSheet();

    // Shown and attached before the read is queued: the request thread may
    // read the object at once, a shelf reads its values only while a window
    // shows it, and only the windows attached by then hear of them.
    object->BeginDisplay();
    object->AttachWindow(Handle());
    object->QueueRefresh();
    m_doc.SetObject(object.get());

    connect(m_sheet, &QTabWidget::currentChanged, this, &CPelmView::OnTabChanged);
    OnTabChanged(m_sheet->currentIndex());
    setUpdatesEnabled(true);
    update();
    if (m_frame) m_frame->UpdateMenus();
}

QSize CPelmView::AllTabsSize() const {
    if (!m_sheet) return sizeHint();
    // The sheet's own hint leaves a long tab row to its scroll arrows.
    const bool arrows = m_sheet->usesScrollButtons();
    m_sheet->setUsesScrollButtons(false);
    const QSize size = m_sheet->sizeHint();
    m_sheet->setUsesScrollButtons(arrows);
    // The layout keeps no hint measured without the arrows.
    m_sheet->updateGeometry();
    return size;
}

void CPelmView::GrowFrameToSheet() {
    if (!m_childFrame || !m_sheet || !m_frame || m_childFrame->isMaximized()) return;
    // The child frame's title and border around the view.
    const QSize decoration = m_childFrame->sizeHint() - sizeHint();
    const QSize wanted = AllTabsSize() + decoration.expandedTo(QSize(0, 0));
    // A size the user gave stays the one the window grows back to.
    if (auto* child = qobject_cast<CChildFrame*>(m_childFrame); child && !child->UserSized()) child->Want(wanted);
    m_frame->GrowWindow(m_childFrame, wanted);
}

void CPelmView::GrowForPageLater() {
    if (m_growPending) return;
    m_growPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_growPending = false;
        GrowForPage();
    }, Qt::QueuedConnection);
}

void CPelmView::GrowForPage() {
    auto* child = qobject_cast<CChildFrame*>(m_childFrame);
    if (!child || !m_sheet || !m_frame || child->UserSized() || child->isMaximized() || child->isMinimized()) return;
    auto* tab = qobject_cast<CPelmPage*>(m_sheet->currentWidget());
    if (!tab) return;
    // The tab's room as the window's size gives it now.
    if (QLayout* frameLayout = child->layout()) frameLayout->activate();
    layout()->activate();
    if (tab->Shortfall().isNull()) return;
    // The window's chrome around the tab's room, and the page's need:
    // measured from the page and not from the window's size, so that asking
    // again (a later resize of the page, an activation, the area's change)
    // asks for no more than the page needs. Not from the page's size either:
    // a page that filled the room a scroll bar left (a bar hidden a moment
    // ago) would ask for that room again, and the window would widen by a
    // scroll bar on every such change.
    const QSize whole = child->size() - tab->maximumViewportSize() + tab->PageNeed();
    child->Want(whole);
    // Where the area cuts one direction short, that direction's scroll bar
    // takes its room from the other (not remembered: with room enough there
    // is no scroll bar).
    QSize size = whole;
    const QSize area = m_frame->MdiArea()->viewport()->size();
    if (whole.height() > area.height()) size.rwidth() += tab->verticalScrollBar()->sizeHint().width();
    if (whole.width() > area.width()) size.rheight() += tab->horizontalScrollBar()->sizeHint().height();
    m_frame->GrowWindow(child, size);
}

void CPelmView::OnTabChanged(int index) {
    auto tabs = Tabs();
    if (m_activeTab >= 0 && m_activeTab < static_cast<int>(tabs.size()) && m_activeTab != index)
        tabs[static_cast<std::size_t>(m_activeTab)]->OnKillActive();
    m_activeTab = index;
    if (index >= 0 && index < static_cast<int>(tabs.size())) {
        tabs[static_cast<std::size_t>(index)]->OnSetActive();
        GrowForPageLater();
    }
}

void CPelmView::TurnPage(int step) {
    const int count = m_sheet ? m_sheet->count() : 0;
    // The same change of tab as a click: OnTabChanged activates the page.
    if (count > 1) m_sheet->setCurrentIndex((m_sheet->currentIndex() + step + count) % count);
}

void CPelmView::OnRedisplay() {
    node::CManagedObject* object = m_doc.Object();
    if (!object) return;
    m_doc.SetObject(object);
    for (CPelmPage* tab : Tabs())
        if (tab->Page() && tab->Page()->IsActive()) tab->Page()->OnObjectChanged();
    if (m_frame) m_frame->OnMessagesChanged();
}

bool CPelmView::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        if (m.message == winmsg::WM_COMMAND) OnCommand(static_cast<int>(m.wParam & 0xFFFF));
        return true;
    }
    return QWidget::event(e);
}

bool CPelmView::OnCommand(int id) {
    if (id == static_cast<int>(winmsg::ID_FILE_CLOSE)) {
        if (m_childFrame) m_childFrame->close();
        return true;
    }
    node::CManagedObject* object = m_doc.Object();
    switch (id) {
        case static_cast<int>(winmsg::ID_REDISPLAY):
            OnRedisplay();
            return true;
        case cmd::RefreshView:
            if (object) object->QueueRefresh();
            return true;
        case cmd::Refresh:
            if (m_frame) m_frame->Gate().ClearEditing();
            if (object) object->QueueRefresh();
            return true;
        case cmd::OpenAgain:
            if (object) m_doc.ShowInNewWindow(node::ObjectRef(object));
            return true;
        case cmd::Next:
            if (object && object->HasNext()) m_doc.ShowObject(object->GetNext(), true);
            return true;
        case cmd::Previous:
            if (object && object->HasPrevious()) m_doc.ShowObject(object->GetPrevious(), true);
            return true;
        case cmd::Up:
            if (object && object->HasParent()) m_doc.ShowObject(object->GetParent(), true);
            return true;
        case cmd::Down:
            if (object && object->HasChild()) m_doc.ShowObject(object->GetFirstChild(), true);
            return true;
        case cmd::NewConnection: {
            // A line or MLA-family port presets its own place; anything else the first line shelf.
            int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0, i6 = 0;
            const int kind = object ? object->GetKind() : 0;
            if (kind == node::kPortKindLine || kind == node::kPortKindMla) {
                object->GetIndices(i1, i2, i3, i4, i5, i6);
                RunNewConnectionDlg(m_frame, i1 + 1, i2 + 1, i3 + 1, 0, 0);
            } else {
                RunNewConnectionDlg(m_frame, 2, 1, 1, 0, 0);
            }
            return true;
        }
        case kCmdCreateTemplate:
        case kCmdUseTemplate: {
            bool enabled = false;
            if (IsCommandEnabled(id, enabled) && enabled) RunTemplateCommand(id == kCmdCreateTemplate);
            return true;
        }
        default:
            return false;
    }
}

bool CPelmView::IsCommandEnabled(int id, bool& enabled) {
    node::CManagedObject* object = m_doc.Object();
    switch (id) {
        case cmd::Next: enabled = object && object->HasNext(); return true;
        case cmd::Previous: enabled = object && object->HasPrevious(); return true;
        case cmd::Up: enabled = object && object->HasParent(); return true;
        case cmd::Down: enabled = object && object->HasChild(); return true;
        case cmd::Refresh:
        case cmd::OpenAgain: enabled = object != nullptr; return true;
        case kCmdCreateTemplate:
        case kCmdUseTemplate: {
            const int group = object ? object->GetMibGroup(0) : 0;
            enabled = group == 2 || group == 3 || group == 4;
            return true;
        }
        default: return false;
    }
}

void CPelmView::RunTemplateCommand(bool create) {
    node::CManagedObject* object = m_doc.Object();
    if (!object) return;
    std::string path = ChooseTemplatePath(this, create);
    if (path.empty()) return;
    // The dialog sets the request as it opens; the request thread's next
    // refresh of the object runs the template.
    CTemplateProgressDlg dialog(node::ObjectRef(object), create, path, this);
    dialog.exec();
}

// The template commands are in no menu of the frame: the window offers them here.
void CPelmView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    for (auto [id, caption] : {std::pair{kCmdCreateTemplate, "Create Template"}, std::pair{kCmdUseTemplate, "UseTemplate"}}) {
        QAction* action = menu.addAction(caption);
        action->setData(id);
        bool enabled = false;
        action->setEnabled(IsCommandEnabled(id, enabled) && enabled);
    }
    if (QAction* chosen = menu.exec(event->globalPos())) OnCommand(chosen->data().toInt());
}

// ---- CChildFrame and the window functions -----------------------------------------

CChildFrame::CChildFrame(CMainFrame* frame) : QMdiSubWindow(nullptr) {
    setObjectName("CChildFrame");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(AppIcon());
    m_view = new CPelmView(frame, this);
    setWidget(m_view);
    // Back from maximised or minimised: inside the area, at the size it wants.
    // The frame closing its windows as it goes is a frame no more.
    QObject* owner = frame;
    connect(this, &QMdiSubWindow::windowStateChanged, owner, [this, owner](Qt::WindowStates, Qt::WindowStates now) {
        auto* f = qobject_cast<CMainFrame*>(owner);
        if (f && !(now & (Qt::WindowMinimized | Qt::WindowMaximized))) f->FitWindowLater(this);
    });
}

void CChildFrame::mouseMoveEvent(QMouseEvent* event) {
    const QScopedValueRollback<bool> byUser(m_userInput, true);
    QMdiSubWindow::mouseMoveEvent(event);
}

void CChildFrame::keyPressEvent(QKeyEvent* event) {
    const QScopedValueRollback<bool> byUser(m_userInput, true);
    QMdiSubWindow::keyPressEvent(event);
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    // The user's size holds from now on: the window grows back to it, and
    // no further for its pages.
    if (m_userInput && !isMaximized() && !isMinimized()) HoldSize();
}

void CChildFrame::HoldSize() {
    m_userSized = true;
    m_wanted = size();
}

CPelmView* OpenObjectWindow(CMainFrame& frame, node::ObjectRef object) {
    if (!object) return nullptr;
    InstallPageHooks(frame);
    auto* child = new CChildFrame(&frame);
    frame.MdiArea()->addSubWindow(child);
    // Initial update: the frame starts at 500 x 267 (or what the MDI area
    // shows, when less) and grows to its pages.
    const QSize first(kInitialWidth, kInitialHeight);
    child->Want(first);
    child->resize(first.boundedTo(frame.MdiArea()->viewport()->size()));
    QObject::connect(child, &QObject::destroyed, &frame, [f = &frame] { f->UpdateMenus(); }, Qt::QueuedConnection);
    child->show();
    CPelmView* view = child->View();
    view->ShowObject(std::move(object));
    frame.PlaceNewWindow(child);
    frame.MdiArea()->setActiveSubWindow(child);
    frame.UpdateMenus();
    return view;
}

CPelmView* OpenConnectionWindow(CMainFrame& frame, int connectionId) {
    node::CSystem* system = node::CSystem::GetSystem();
    // A connection the node no longer has opens no window at all.
    node::ObjectRef connection = system ? system->FindConnection(connectionId) : node::ObjectRef();
    return connection ? OpenObjectWindow(frame, std::move(connection)) : nullptr;
}

std::vector<CPelmView*> AllViews(QMdiArea* area) {
    std::vector<CPelmView*> out;
    if (!area) return out;
    for (QMdiSubWindow* w : area->subWindowList())
        if (auto* child = qobject_cast<CChildFrame*>(w)) out.push_back(child->View());
    return out;
}

CPelmView* ActiveView(QMdiArea* area) {
    if (!area) return nullptr;
    QMdiSubWindow* current = area->currentSubWindow();
    if (!current) {
        auto list = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (!list.isEmpty()) current = list.last();
    }
    auto* child = qobject_cast<CChildFrame*>(current);
    return child ? child->View() : nullptr;
}

bool RouteToActiveView(QMdiArea* area, int id) {
    CPelmView* view = ActiveView(area);
    if (!view) return false;
    bool enabled = false;
    // Commands the view owns but disables do nothing.
    if (view->IsCommandEnabled(id, enabled) && !enabled) return true;
    return view->OnCommand(id);
}

void UpdateViewCommands(CMainFrame& frame) {
    CPelmView* view = ActiveView(frame.MdiArea());
    for (int id : {cmd::Next, cmd::Previous, cmd::Up, cmd::Down, cmd::Refresh, kCmdCreateTemplate, kCmdUseTemplate}) {
        QAction* action = frame.Action(id);
        if (!action) continue;
        bool enabled = false;
        if (view && view->IsCommandEnabled(id, enabled)) action->setEnabled(enabled);
        else action->setEnabled(false);
    }
    // Open Again while any object window exists.
    if (QAction* action = frame.Action(cmd::OpenAgain)) action->setEnabled(!AllViews(frame.MdiArea()).empty());
}

void MarkSaveInProgress(CMainFrame* frame, node::CManagedObject* nodeObject) {
    if (!frame || !nodeObject) return;
    for (CPelmView* view : AllViews(frame->MdiArea())) {
        if (view->Document().Object() != nodeObject) continue;
        if (auto* page = dynamic_cast<pages::CSystemPage*>(view->FirstPage())) page->MarkSaveInProgress();
    }
}

}  // namespace k71q::shell
