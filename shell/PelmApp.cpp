#include "shell/PelmApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMdiArea>

#include <chrono>
#include <thread>

#include "node/DialUpLink.h"
#include "node/Port.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/UiHost.h"
#include "platform/registry/Registry.h"
#include "resources/TerminalStrings.h"
#include "shell/Dialogs.h"
#include "shell/BackupRestore.h"
#include "shell/MainFrame.h"
#include "shell/NavBar.h"
#include "shell/NewConnectionDlg.h"
#include "shell/ConnectionListDlg.h"
#include "shell/ObjectWindow.h"
#include "shell/QtAdapters.h"
#include "shell/EventViewer.h"
#include "shell/SingleInstance.h"
#include "shell/StartupTrace.h"
#include "shell/SystemInitDlg.h"
#include "shell/TrapDestinationsDlg.h"

namespace k71q::shell {
namespace reg = k71q::registry;

namespace {

CPelmApp* g_app = nullptr;
constexpr std::uint32_t kSaveCommand = 4011;

class ShellDialogHost final : public node::DialogHost {
public:
    winmsg::WindowHandle OpenEventViewer(node::CTrapThread&) override { return OpenEventViewerWindow(nullptr); }
    void ShowMessage(std::string_view text) override {
        std::string copy(text);
        if (UiDispatcher::OnGuiThread()) {
            MessageBoxes::Show(copy);
        } else {
            // A worker never waits on the GUI thread for a box.
            UiDispatcher::Post([copy] { MessageBoxes::Show(copy); });
        }
    }
};

// A hive that cannot be used is shown once, so that a start with defaults is
// not taken for a first run.
void ShowHiveProblem(reg::Hive hive) {
    std::string why = reg::HiveError(hive);
    if (!why.empty()) MessageBoxes::Show(std::string(text::kHiveRefused) + why);
}

// The ports' colour rule follows the three colour switches of the settings.
void ApplyPortColourOptions(const AppSettings& settings) {
    node::SetPortColourOptions({settings.losYellow != 0, settings.lprYellow != 0, settings.miYellow != 0});
}

bool IsEmbeddingSwitch(const QString& arg) {
    for (const char* s : {"-Embedding", "/Embedding", "-Automation", "/Automation"})
        if (arg.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

CPelmApp::CPelmApp(QStringList arguments, AppSeams seams)
    : m_arguments(std::move(arguments)), m_seams(std::move(seams)), m_report(std::make_shared<StartupReport>()) {
    g_app = this;
    node::SetUnsavedChanges(false);
}

CPelmApp::~CPelmApp() {
    StopThreads();
    m_frame.reset();
    node::SetMainFrame(nullptr);
    node::SetDialogHost(nullptr);
    if (g_app == this) g_app = nullptr;
}

CPelmApp* CPelmApp::Instance() { return g_app; }

bool CPelmApp::Refuse(const char* message) {
    MessageBoxes::Show(message);
    return false;
}

bool CPelmApp::InitInstance() {
    // 1. One terminal per user.
    m_single = std::make_unique<SingleInstance>();
    if (!m_single->Acquire()) return Refuse(text::kAlreadyRunning);
    QObject::connect(m_single.get(), &SingleInstance::RaiseRequested, [this] {
        if (!m_frame || !m_frame->isVisible()) return;
        if (m_frame->isMinimized()) m_frame->showNormal();
        m_frame->raise();
        m_frame->activateWindow();
    });

    // 2., 3. What the install step and the slot control's registration leave.
    if (!reg::KeyExists(reg::Hive::LocalMachine, kSnmpServiceKey)) {
        ShowHiveProblem(reg::Hive::LocalMachine);
        return Refuse(text::kNoSnmp);
    }
    if (!reg::KeyExists(reg::Hive::LocalMachine, kSlotControlKey)) return Refuse(text::kNotInstalled);

    // 4.-6. Settings.
    UseTerminalProfile();
    m_settings = LoadSettings();
    ShowHiveProblem(reg::Hive::CurrentUser);
    ApplyPortColourOptions(m_settings);

    // 7. How to reach the node.
    if (m_settings.showInitDialog != 0) {
        CConnectionDlg dialog;
        dialog.m_address = m_settings.address;
        dialog.m_useEthernet = m_settings.useEthernet != 0;
        if (dialog.exec() != QDialog::Accepted) return false;
        if (dialog.m_address != m_settings.address) m_settings.address = dialog.m_address;
        int useEthernet = dialog.m_useEthernet ? 1 : 0;
        if (useEthernet != m_settings.useEthernet) {
            m_settings.useEthernet = useEthernet;
            reg::WriteProfileInt(kOptions, "UseEthernet", useEthernet);
        }
        if (dialog.m_doNotShow) {
            m_settings.showInitDialog = 0;
            reg::WriteProfileInt(kOptions, "ShowInitDialog", 0);
        }
    }

    node::SetDialogHost(std::make_shared<ShellDialogHost>());
    std::string address = m_settings.address;
    std::shared_ptr<node::INodeLink> link;
    // 8. Serial cable: the request thread dials before its first request and
    // hangs up what it dialled when it stops.
    if (m_settings.useEthernet == 0) {
        address.clear();
        if (!reg::KeyExists(reg::Hive::LocalMachine, kRasPppKey)) return Refuse(text::kNoRas);
        std::shared_ptr<dialup::DialUpProvider> provider =
            m_seams.dialUp ? m_seams.dialUp() : dialup::MakeDefaultProvider();
        node::CDialUpLink::PeerCheck usablePeer = m_seams.usablePeer;
        if (!usablePeer) usablePeer = dialup::IsUsablePeerAddress;
        link = std::make_shared<node::CDialUpLink>(std::move(provider), std::move(usablePeer));
        // The dial's status lines wait in the error list until the frame shows it.
        node::SetMainFrame(std::make_shared<FrameLink>());
    }

    // 9. The request and trap threads; the node object is loaded first.
    node::RequestSettings requestSettings;
    requestSettings.pollingIntervalSeconds = m_settings.pollingInterval;
    requestSettings.timeoutSeconds = m_settings.timeout;
    requestSettings.retryCount = m_settings.retryCount;
    requestSettings.readCommunity = m_settings.readCommunity;
    requestSettings.writeCommunity = m_settings.writeCommunity;
    requestSettings.agentPort = m_seams.agentPort;
    node::SetRequestSettings(requestSettings);
    auto loader = m_seams.loader ? m_seams.loader : MakeSystemNodeLoader();
    m_node = loader->NodeObject(m_report);
    m_threadsStarted = true;
    node::StartSnmpThread(address, m_settings.timeout, m_node, link);
    node::StartTrapThread(m_seams.trap.value_or(node::TrapThreadConfig{}));
    StartupStamp("threads");

    // 10. Wait for the first load.
    {
        CStartupWaitDlg wait(m_report, m_seams.waitTickMs);
        StartupStamp("wait-open");
        wait.exec();
        StartupStamp("wait-end");
    }

    // 11., 12. Nodes this terminal cannot serve.
    if (m_report->VersionProbeFailed()) return Refuse(text::kVersionFailed);
    if (m_report->NodeTooOld()) return Refuse(text::kTooOld);

    // 13.-17. Sockets and the document framework need no set-up here; the frame.
    CMainFrame::Options frameOptions;
    frameOptions.busyTimerMs = m_seams.busyTimerMs;
    frameOptions.lineShelfBarsHidden = m_settings.lineShelfBarsHidden;
    m_frame = std::make_unique<CMainFrame>(frameOptions, [this](int id) { OnCommand(id); });
    node::SetMainFrame(m_frame->Link());

    // 18. Embedded or automation start: no window.
    for (const QString& arg : m_arguments) {
        if (IsEmbeddingSwitch(arg)) {
            m_embedded = true;
            return true;
        }
    }

    // 19. Show the frame.
    std::string startupError = m_report->StartupError();
    if (!startupError.empty()) CMainFrame::AddErrorText(startupError);
    m_frame->show();
    StartupStamp("frame-show");
    // A program just started is the foreground one; the request thread
    // refreshes only while it is.
    m_frame->raise();
    m_frame->activateWindow();
    m_frame->OnMessagesChanged();
    OpenObjectWindow(*m_frame, m_node);
    m_started = true;
    return true;
}

int CPelmApp::Run() {
    int code = 0;
    if (InitInstance()) {
        if (!m_embedded && m_frame) {
            QObject::connect(m_frame.get(), &CMainFrame::Closed, QCoreApplication::instance(), &QCoreApplication::quit,
                             Qt::QueuedConnection);
            QApplication::exec();
        }
    }
    ExitInstance();
    return code;
}

int CPelmApp::ExitInstance() {
    // The frame is closed: nothing may hold the request thread's posts back now.
    if (m_frame) {
        m_frame->Gate().ClearEditing();
        m_frame->SetBarDragging(false);
    }
    if (m_started && node::HasUnsavedChanges() && m_settings.showSaveOption != 0) {
        if (MessageBoxes::Show(text::kSaveQuestion, Buttons::YesNo) == kIdYes) {
            OnSave();
            // The save must reach the node before the request thread stops.
            if (!WaitForQueuedSets() || node::HasUnsavedChanges()) MessageBoxes::Show(text::kSaveFailed);
        }
    }
    StopThreads();
    return 0;
}

bool CPelmApp::WaitForQueuedSets() {
    node::CSNMPThread* thread = node::GetSnmpThread();
    if (thread == nullptr) return false;
    // Each queued SET costs at most the time-out over every retry (doubling),
    // and a read already under way may hold the queue for as long again.
    auto queued = static_cast<long long>(thread->SetQueueLength());
    long long perRequest = static_cast<long long>(std::max(m_settings.timeout, 1)) * ((2LL << std::max(m_settings.retryCount, 0)) - 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds((queued + 1) * perRequest + 2);
    while (thread->SetQueueLength() > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Keep the GUI answering while the request thread works.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void CPelmApp::StopThreads() {
    if (!m_threadsStarted) return;
    m_threadsStarted = false;
    node::StopSnmpThread();
    node::StopTrapThread();
}

void CPelmApp::OnCommand(int id) {
    switch (id) {
        case cmd::Save: OnSave(); break;
        case cmd::Options: OnOptions(); break;
        case cmd::About: OnAppAbout(); break;
        case cmd::RefreshAll: OnWindowRefreshAll(); break;
        case cmd::RefreshAllDirect: OnRefreshAll(); break;
        case cmd::Backup: RunBackupCommand(m_frame.get(), m_settings); break;
        case cmd::NewConnection: RunNewConnectionDlg(2, 1, 1, 0, 0); break;
        case cmd::ShowConnections: RunShowConnections(m_frame.get(), m_settings.showWarning); break;
        case cmd::InitializeSystem: RunSystemInitDlg(m_frame.get()); break;
        case cmd::TrapDestinations: RunEditTrapDestinations(m_frame.get()); break;
        case cmd::Restore: RunRestoreCommand(m_frame.get(), m_settings); break;
        case cmd::CloseAll:
            if (m_frame) m_frame->MdiArea()->closeAllSubWindows();
            break;
        default: break;
    }
}

node::ObjectRef CPelmApp::RunNewConnectionDlg(int shelf, int slot, int port, int vpi, int vci) {
    return shell::RunNewConnectionDlg(m_frame.get(), shelf, slot, port, vpi, vci);
}

void CPelmApp::OnSave() {
    if (m_settings.showSaveWarning != 0) {
        std::string question(res::TerminalString(res::IDS_LONG_OPERATION));
        if (MessageBoxes::Show(question, Buttons::YesNo, m_frame.get()) != kIdYes) return;
    }
    MarkSaveInProgress(m_frame.get(), m_node.get());
    if (m_node) m_node->QueueSetInt(kSaveCommand, 1);
}

void CPelmApp::OnOptions() {
    COptionsDlg dialog(m_frame.get());
    dialog.m_values = OptionsFrom(m_settings);
    if (dialog.exec() != QDialog::Accepted) return;
    if (auto notice = WriteBackOptions(m_settings, dialog.m_values)) MessageBoxes::Show(*notice, Buttons::Ok, m_frame.get());
    // The polling interval takes effect at once; the rest at the next start.
    auto settings = node::GetRequestSettings();
    settings.pollingIntervalSeconds = m_settings.pollingInterval;
    node::SetRequestSettings(settings);
    // New colour switches show on the ports at once.
    ApplyPortColourOptions(m_settings);
    if (CNavBars* bars = CNavBars::Of(m_frame.get())) bars->RedisplayPanels();
}

void CPelmApp::OnAppAbout() {
    CAboutDlg dialog(m_frame.get());
    dialog.exec();
}

void CPelmApp::OnWindowRefreshAll() {
    if (m_frame) m_frame->Gate().ClearEditing();
    node::RequestFullRefresh();
}

void CPelmApp::OnRefreshAll() { node::RequestFullRefresh(); }

}  // namespace k71q::shell
