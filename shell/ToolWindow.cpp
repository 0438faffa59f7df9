#include "shell/ToolWindow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "shell/MainFrame.h"

namespace k71q::shell {
namespace {

CMainFrame* OwningFrame(QWidget* owner) {
    if (owner)
        if (auto* frame = qobject_cast<CMainFrame*>(owner->window())) return frame;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<CMainFrame*>(w)) return frame;
    return nullptr;
}

}  // namespace

void MakeToolWindow(QWidget* window, QWidget* owner) {
    if (!window) return;
    CMainFrame* frame = OwningFrame(owner);
    // A plain window: a dialog without a parent would still be made a
    // transient of the application's windows.
    window->setParent(nullptr, Qt::Window);
    if (!frame) return;
    QObject::connect(frame, &CMainFrame::Closed, window, &QObject::deleteLater);
    QObject::connect(frame, &QObject::destroyed, window, [w = QPointer<QWidget>(window)] { delete w.data(); });
}

}  // namespace k71q::shell
