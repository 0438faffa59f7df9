/*
 * Carries window messages, callables and message boxes onto the GUI thread. A binding turns a
 * message posted to its handle into a Qt event queued for the target, which can recognise it by
 * EventType. UiDispatcher queues callables on the application object or waits until they have run,
 * and MessageBoxes::Show uses the waiting form when a worker calls it. The message-box handler is
 * shared between threads under a lock.
 */
#include "shell/QtAdapters.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <mutex>

#include "resources/TerminalStrings.h"

namespace k71q::shell {

QEvent::Type WinMsgEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowBinding::WindowBinding(QObject* target, winmsg::WindowKind kind) {
    QPointer<QObject> guard(target);
    m_handle = winmsg::Bind(
        [target](const winmsg::Message& m) {
            // Under the window table's lock: only enqueue.
            QCoreApplication::postEvent(target, new WinMsgEvent(m));
        },
        kind);
}

// Has to run while the target is still alive, because the bound callback posts to a raw pointer. A
// binding held as a member of the target meets this: members are destroyed before the QObject
// base.
WindowBinding::~WindowBinding() { winmsg::Unbind(m_handle); }

bool UiDispatcher::OnGuiThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void UiDispatcher::Post(std::function<void()> fn) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// On the GUI thread fn runs directly, since a blocking queued call to one's own thread would
// deadlock. With no application fn is dropped.
void UiDispatcher::Run(std::function<void()> fn) {
    if (OnGuiThread()) {
        fn();
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::BlockingQueuedConnection);
}

namespace {
std::mutex g_handlerLock;
MessageBoxes::Handler g_handler;
}  // namespace

void MessageBoxes::SetHandler(Handler handler) {
    std::lock_guard lock(g_handlerLock);
    g_handler = std::move(handler);
}

int MessageBoxes::Show(std::string_view text, Buttons buttons, QWidget* parent) {
    if (!UiDispatcher::OnGuiThread()) {
        // Remains the answer when there is no application to run the box.
        int result = kIdOk;
        std::string copy(text);
        UiDispatcher::Run([&] { result = Show(copy, buttons, nullptr); });
        return result;
    }
    // Copied out so that the lock is free while the handler runs; the handler may then call
    // SetHandler or Show without deadlock.
    Handler handler;
    {
        std::lock_guard lock(g_handlerLock);
        handler = g_handler;
    }
    if (handler) return handler(text, buttons);
    QString title = QString::fromUtf8(res::TerminalString(res::IDS_APP_TITLE).data(),
                                      static_cast<qsizetype>(res::TerminalString(res::IDS_APP_TITLE).size()));
    QString body = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (buttons == Buttons::YesNo) {
        auto answer = QMessageBox::question(parent, title, body, QMessageBox::Yes | QMessageBox::No);
        return answer == QMessageBox::Yes ? kIdYes : kIdNo;
    }
    QMessageBox::information(parent, title, body);
    return kIdOk;
}

QString ExecFileDialog(QFileDialog& dialog) {
    QString chosen;
    QObject::connect(&dialog, &QFileDialog::fileSelected, &dialog, [&chosen](const QString& file) { chosen = file; });
    if (dialog.exec() != QDialog::Accepted) return {};
    return chosen;
}

}  // namespace k71q::shell
