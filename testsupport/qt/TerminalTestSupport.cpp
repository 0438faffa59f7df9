#include "testsupport/qt/TerminalTestSupport.h"

#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "node/SnmpThread.h"
#include "node/System.h"
#include "pages/EquipmentPages.h"
#include "platform/registry/Registry.h"
#include "shell/Settings.h"
#include "testsupport/HangReport.h"
#include "testsupport/ObjectOid.h"

namespace k71q::testsupport {
namespace {
std::unique_ptr<QApplication> g_app;

// A box nobody waits for would block the test until its time-out: it is
// written to stderr and answered OK, or No to a question.
int AnswerUnexpectedBox(std::string_view text, shell::Buttons buttons) {
    std::fprintf(stderr, "message box shown without a recorder: %.*s\n", static_cast<int>(text.size()), text.data());
    return buttons == shell::Buttons::YesNo ? shell::kIdNo : shell::kIdOk;
}
// Whether a thread of the toolkit's pool is still in this process.
bool PooledThreadsRunning() {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)") return true;
    }
    return false;
}
}  // namespace

QApplication& TestApp::Get() {
    if (!g_app) {
        static int argc = 1;
        static char name[] = "k71q_tests";
        static char* argv[] = {name, nullptr};
        g_app = std::make_unique<QApplication>(argc, argv);
        g_app->setQuitOnLastWindowClosed(false);
        StartHangReport();
        shell::MessageBoxes::SetHandler(AnswerUnexpectedBox);
    }
    return *g_app;
}

void TestApp::Destroy() {
    // The toolkit fills large areas on the threads of a pool the application
    // owns. Each pooled thread still runs its last step after the pool has
    // stopped waiting for it; the leak check at exit would then find that
    // thread's data held by nobody.
    g_app.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PooledThreadsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

BoxRecorder::BoxRecorder() {
    shell::MessageBoxes::SetHandler([this](std::string_view text, shell::Buttons buttons) {
        std::lock_guard lock(m_lock);
        m_texts.emplace_back(text);
        if (!m_answers.empty()) {
            const int a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return buttons == shell::Buttons::YesNo ? shell::kIdYes : shell::kIdOk;
    });
}

BoxRecorder::~BoxRecorder() { shell::MessageBoxes::SetHandler(AnswerUnexpectedBox); }

void BoxRecorder::Answer(int answer) {
    std::lock_guard lock(m_lock);
    m_answers.push_back(answer);
}

std::vector<std::string> BoxRecorder::Texts() const {
    std::lock_guard lock(m_lock);
    return m_texts;
}

bool IsExposed(const QWidget* w) {
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

void WheelDown(QWidget* viewport, int notches) {
    const QPointF middle(viewport->width() / 2, viewport->height() / 2);
    for (int notch = 0; notch < notches; ++notch) {
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
}

ToolResult Xdotool(const std::string& args) {
    std::vector<std::string> argv{"xdotool"};
    std::istringstream words(args);
    for (std::string word; words >> word;) argv.push_back(word);
    return RunTool(argv, std::chrono::seconds(20));
}

::testing::AssertionResult XdotoolSucceeds(const std::string& args) {
    const ToolResult run = Xdotool(args);
    if (run.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xdotool " << args << (run.timedOut ? ": no end within its time" : "")
                                         << " (exit " << run.exitCode << ") " << run.err;
}

std::string WhyNotOnTheDesktop(const std::string& entries) {
    if (!std::getenv("K71Q_DESKTOP_WANTED")) return "runs in the " + entries;
    if (!std::getenv("K71Q_DESKTOP_DISPLAY")) return "Xvfb or openbox is not installed";
    return "";
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return done();
        // Inside the delivery of a posted event (a zero timer that runs a
        // check in a modal dialog) processEvents leaves the events posted
        // before that delivery began: a walk's IDOK among them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool SettleRequests(const ControlClient& sim, int timeoutMs, const std::function<void()>& eachPoll) {
    node::CSystem* system = node::CSystem::GetSystem();
    if (!system) return false;
    const std::string oid = OidOf(*system, pages::attr::NodeName);
    const std::size_t before = sim.LogLines("get", oid).size();
    system->QueueRefresh();
    // An entry leaves the queue only after its refresh has posted to its windows.
    const auto idle = [] {
        node::CSNMPThread* thread = node::GetSnmpThread();
        return thread && thread->RefreshQueueLength() == 0 && thread->SetQueueLength() == 0;
    };
    if (!WaitFor([&] {
            if (eachPoll) eachPoll();
            return sim.LogLines("get", oid).size() > before && idle();
        }, timeoutMs))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

RequestHold::RequestHold(std::shared_ptr<node::IMainFrame> frame)
    : m_frame(std::move(frame)), m_held(std::make_shared<CountingMainFrame>(m_frame)) {
    m_held->Hold(true);
    node::SetMainFrame(m_held);
}

void RequestHold::Release() {
    if (!m_held) return;
    m_held->Hold(false);
    node::SetMainFrame(m_frame);
    m_held.reset();
}

void OnNextModal(std::function<void(QDialog*)> act, int timeoutMs) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QElapsedTimer started;
    started.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), started, timeoutMs]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog && started.elapsed() <= timeoutMs) return;
        timer->stop();
        timer->deleteLater();
        if (dialog) act(dialog);
    });
    timer->start();
}

void WriteNodeTestProfile() {
    namespace reg = k71q::registry;
    shell::UseTerminalProfile();
    reg::DeleteKey(reg::Hive::CurrentUser, "Software");
    shell::UseTerminalProfile();
    reg::WriteProfileInt(shell::kOptions, "ShowInitDialog", 0);
    reg::WriteProfileInt(shell::kOptions, "UseEthernet", 1);
    reg::WriteProfileString(shell::kOptions, "IP", "127.0.0.1");
    reg::WriteProfileInt(shell::kOptions, "Timeout", 1);
    reg::WriteProfileInt(shell::kOptions, "RetryCount", 0);
}

shell::AppSeams NodeSeams(int snmpPort) {
    shell::AppSeams seams;
    seams.agentPort = static_cast<std::uint16_t>(snmpPort);
    node::TrapThreadConfig trap;
    trap.bindAddress = 0x7F000001;
    trap.port = 0;
    seams.trap = trap;
    seams.waitTickMs = 1;
    return seams;
}

ScaledAppFont::ScaledAppFont(double factor) : m_before(QApplication::font()) {
    QFont font = m_before;
    font.setPointSizeF(m_before.pointSizeF() * factor);
    QApplication::setFont(font);
    // Open windows take the font from a posted event; pages opened in them next from their window.
    QCoreApplication::processEvents();
}

ScaledAppFont::~ScaledAppFont() {
    QApplication::setFont(m_before);
    QCoreApplication::processEvents();
}

}  // namespace k71q::testsupport
