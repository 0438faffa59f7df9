#include "shell/EventViewer.h"
#include "shell/Icons.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QResizeEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>

#include "node/TrapText.h"
#include "pages/ListColumns.h"
#include "pages/TemplateLayout.h"
#include "platform/winmsg/Commands.h"
#include "shell/ScreenFit.h"
#include "shell/ToolWindow.h"

namespace k71q::shell {
namespace {

QPointer<CEventViewerDlg> g_viewer;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Images 0, 1, 2: a plain trap, SET, CLEAR.
QIcon RowIcon(int image) {
    QStyle* style = QApplication::style();
    switch (image) {
        case 1: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case 2: return style->standardIcon(QStyle::SP_DialogApplyButton);
        default: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

}  // namespace

CEventViewerDlg::CEventViewerDlg(QWidget* parent)
    : QDialog(parent), m_binding(std::make_unique<WindowBinding>(this)) {
    setProperty("controlId", kTemplateId);
    setWindowTitle("Event Viewer");
    setWindowIcon(AppIcon());
    setModal(false);
    m_list = new QTreeWidget(this);
    m_list->setProperty("controlId", kReportList);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(16, 16));
    QStringList headers;
    for (auto h : node::kTrapColumns) headers << QString::fromUtf8(h.data(), static_cast<qsizetype>(h.size()));
    m_list->setHeaderLabels(headers);
    // An eighth of the list to each column, the last the rest; none below its cells.
    pages::FitColumnsToCells(m_list, pages::EqualShares(8));
    m_closeButton = new QPushButton("Close", this);
    m_closeButton->setProperty("controlId", kCloseButton);
    m_hideButton = new QPushButton("Hide", this);
    m_hideButton->setProperty("controlId", kHideButton);
    connect(m_closeButton, &QPushButton::clicked, this, &CEventViewerDlg::accept);
    connect(m_hideButton, &QPushButton::clicked, this, &CEventViewerDlg::reject);
    ResizeTo(QSize(640, 320).boundedTo(pages::ScreenRoom(this)));
}

CEventViewerDlg::~CEventViewerDlg() {
    const winmsg::WindowHandle handle = m_binding->Handle();
    m_binding.reset();
    if (node::CTrapThread* traps = node::GetTrapThread()) traps->ViewerClosed(handle);
}

bool CEventViewerDlg::event(QEvent* e) {
    if (e->type() == WinMsgEvent::EventType()) {
        const auto& m = static_cast<WinMsgEvent*>(e)->Message();
        if (m.message == winmsg::WM_COMMAND && (m.wParam & 0xFFFF) == winmsg::ID_NEW_TRAP) ScheduleRebuild();
        return true;
    }
    return QDialog::event(e);
}

void CEventViewerDlg::ScheduleRebuild() {
    // One rebuild, queued behind the notices already waiting, serves them all:
    // a burst of traps must not rebuild the whole list once per trap.
    if (m_rebuildQueued) return;
    m_rebuildQueued = true;
    auto rebuild = [this] {
        m_rebuildQueued = false;
        Rebuild();
    };
    // A rebuild measures every cell of the list: traps that keep coming are
    // shown kRebuildGapMs apart rather than as fast as the GUI thread can
    // measure, which under a flood took a whole core from the rest of the program.
    const qint64 wait = m_lastRebuild.isValid() ? kRebuildGapMs - m_lastRebuild.elapsed() : 0;
    if (wait > 0) QTimer::singleShot(static_cast<int>(wait), this, rebuild);
    else QMetaObject::invokeMethod(this, rebuild, Qt::QueuedConnection);
}

void CEventViewerDlg::Rebuild() {
    ++m_rebuilds;
    m_lastRebuild.start();
    node::CTrapThread* traps = node::GetTrapThread();
    const node::CTrapThread::TrapList read = traps ? traps->ReadList() : node::CTrapThread::TrapList{};
    // A trap stored after Hide is in this read: it brings the window back.
    if (!isEnabled() && m_storedAtHide && read.stored > *m_storedAtHide) ComeBackForTrap();
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const auto& row : node::FormatTrapRows(read.records)) {
        auto* item = new QTreeWidgetItem(m_list);
        for (int c = 0; c < 8; ++c) item->setText(c, Q(row.cells[static_cast<std::size_t>(c)]));
        item->setIcon(0, RowIcon(row.image));
    }
    // As a list built afresh: the newest trap in the top row, wherever the
    // wheel or a type-ahead letter had scrolled the view.
    m_list->verticalScrollBar()->setValue(0);
    m_list->setUpdatesEnabled(true);
    WidenForColumns();
}

void CEventViewerDlg::ComeBackForTrap() {
    // Not activated: keys typed for a field of another window go on to that
    // field. The attribute reaches the native window only when it is created.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (QWindow* window = windowHandle()) window->setProperty("_q_showWithoutActivating", true);
    show();
    setEnabled(true);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (QWindow* window = windowHandle()) window->setProperty("_q_showWithoutActivating", false);
    raise();
}

void CEventViewerDlg::WidenForColumns() {
    if (m_userSized) return;
    // The list is 20 pixels narrower than the window.
    const int need = pages::ListWidthForCells(m_list) + 20;
    const int room = pages::ScreenRoom(this).width();
    if (width() >= std::min(need, room)) return;
    // The window system may give a pixel less than asked at a fractional
    // scale; a pixel more keeps every column whole even then.
    ResizeTo({std::min(need + RoundingSlack(this), room), height()});
}

void CEventViewerDlg::ResizeTo(QSize size) {
    // The window manager answers each request with a resize of its own; a few may be on the way.
    const QSize asked = ResizeWithinScreen(this, size);
    if (m_asked.size() >= 8) m_asked.erase(m_asked.begin());
    m_asked.push_back(asked);
    m_answerDue = true;
}

bool CEventViewerDlg::IsProgramSize(QSize size) {
    // An answer may differ from its request by the window system's rounding.
    const int slack = RoundingSlack(this);
    const auto asked = std::find_if(m_asked.begin(), m_asked.end(), [&](QSize a) {
        return std::abs(a.width() - size.width()) <= slack && std::abs(a.height() - size.height()) <= slack;
    });
    if (asked != m_asked.end()) {
        if (asked + 1 == m_asked.end()) m_answerDue = false;
        return true;
    }
    // The first other answer to the last request may be the window manager's
    // cut of it to the work area; a later one is the user's.
    const bool cut = m_answerDue && !m_asked.empty() && IsCutToScreen(this, m_asked.back(), size);
    m_answerDue = false;
    return cut;
}

void CEventViewerDlg::accept() { hide(); }

void CEventViewerDlg::reject() {
    setEnabled(false);
    hide();
    // Only a trap stored after Hide brings the window back: the rebuild that
    // reads it finds more traps stored than now. Each such trap either posts
    // a notice or finds one posted and its rebuild's read still to come.
    node::CTrapThread* traps = node::GetTrapThread();
    m_storedAtHide = traps ? std::optional<std::uint64_t>(traps->StoredCount()) : std::nullopt;
}

void CEventViewerDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize size = event->size();
    // The program's own resizes reach the window straight from its calls; of
    // those the window system brings, one that is neither a recent request
    // nor the window manager's cut of the last is the user's, and it stays.
    // Before the window is first shown, every size is the program's.
    if (event->spontaneous() && isVisible() && !IsProgramSize(size)) m_userSized = true;
    m_list->setGeometry(7, 20, std::max(0, size.width() - 20), std::max(0, size.height() - 90));
    // 45 pixels, or what the captions need at a larger font.
    const int bw = std::max({45, m_closeButton->sizeHint().width(), m_hideButton->sizeHint().width()});
    const int bh = m_closeButton->sizeHint().height();
    const int q = m_list->width() / 4;
    int hideX = q - bw / 2, closeX = 3 * q - bw / 2;
    int hideW = bw, closeW = bw;
    if (hideX + hideW >= closeX) {
        hideX = 10;
        closeX = m_list->width() - bw;
        if (hideX + hideW >= closeX) {
            hideW = std::max(1, closeX - hideX - 1);
            closeX += 1;
            closeW -= 1;
        }
    }
    const int y = m_list->height() + 30;
    m_hideButton->setGeometry(hideX, y, hideW, bh);
    m_closeButton->setGeometry(closeX, y, closeW, bh);
}

winmsg::WindowHandle OpenEventViewerWindow(QWidget* parent) {
    if (!g_viewer) {
        g_viewer = new CEventViewerDlg;
        MakeToolWindow(g_viewer, parent);
    }
    CEventViewerDlg* viewer = g_viewer.data();
    // Told of new traps before it reads the list: a trap stored in between
    // is in the read or brings a notice, never neither.
    if (node::CTrapThread* traps = node::GetTrapThread()) traps->SetNewestViewer(viewer->Handle());
    viewer->setEnabled(true);
    viewer->Rebuild();
    viewer->show();
    if (viewer->isMinimized()) viewer->setWindowState(viewer->windowState() & ~Qt::WindowMinimized);
    viewer->raise();
    viewer->activateWindow();
    return viewer->Handle();
}

CEventViewerDlg* CurrentEventViewer() { return g_viewer.data(); }

void DestroyEventViewer() { delete g_viewer.data(); }

}  // namespace k71q::shell
