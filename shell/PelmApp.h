#pragma once
// The terminal's application object: start-up checks, settings, the request
// and trap threads, the wait for the node's first load, the main frame, the
// application commands and the shut-down.
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "node/ManagedObject.h"
#include "node/TrapThread.h"
#include "platform/dialup/DialUp.h"
#include "shell/NodeLoader.h"
#include "shell/Settings.h"

namespace k71q::shell {

class CMainFrame;
class SingleInstance;

// Start-up refusals and notices, as the user sees them.
namespace text {
inline constexpr const char* kAlreadyRunning = "The application is already running";
inline constexpr const char* kNoSnmp = "SNMP Services are not turned on, please refer to the installation guide.";
inline constexpr const char* kNotInstalled =
    "A file was not installed correctly, application will not run until it is reinstalled.";
inline constexpr const char* kNoRas =
    "Remote Access Services are not turned on, please refer to the installation guide.";
inline constexpr const char* kVersionFailed = "Failed to get system version. System is either busy or was not found.";
inline constexpr const char* kTooOld = "An earlier version of this application is required to communicate with this system.";
inline constexpr const char* kSaveQuestion = "Would you like the system to save its current configuration?";
inline constexpr const char* kHiveRefused = "A settings file cannot be used and is left as it is:\n";
inline constexpr const char* kSaveFailed = "The system did not confirm the save of its current configuration.";
}  // namespace text

inline constexpr const char* kSnmpServiceKey = "SYSTEM\\CurrentControlSet\\Services\\SNMP";
inline constexpr const char* kRasPppKey = "SYSTEM\\CurrentControlSet\\Services\\RASMAN\\PPP";
inline constexpr const char* kSlotControlKey = "SOFTWARE\\Classes\\QKSLOT.QKSlotCtrl.1";

// What tests and the run command may replace.
struct AppSeams {
    std::shared_ptr<NodeLoader> loader;  // null: the built-in version probe
    // null: pppd when installed, else the missing service.
    std::function<std::unique_ptr<dialup::DialUpProvider>()> dialUp;
    // Which dialled peers may become the node's address; null: a unicast
    // address that is not this host's loopback.
    std::function<bool(const std::string&)> usablePeer;
    std::optional<std::uint16_t> agentPort;  // null: the process port map
    std::optional<node::TrapThreadConfig> trap;
    int waitTickMs = 5;
    int busyTimerMs = 10000;
};

class CPelmApp {
public:
    explicit CPelmApp(QStringList arguments, AppSeams seams = {});
    ~CPelmApp();
    CPelmApp(const CPelmApp&) = delete;
    CPelmApp& operator=(const CPelmApp&) = delete;

    // The start-up steps; false: the program ends (a refusal was shown).
    bool InitInstance();
    // The save question, then the threads stop.
    int ExitInstance();
    // InitInstance, the event loop while the frame is open, ExitInstance.
    int Run();

    void OnCommand(int id);
    void OnSave();
    void OnOptions();
    void OnAppAbout();
    void OnWindowRefreshAll();
    void OnRefreshAll();
    // The New Connection dialog with 1-based presets; the created connection or null.
    node::ObjectRef RunNewConnectionDlg(int shelf, int slot, int port, int vpi, int vci);

    static CPelmApp* Instance();
    AppSettings& Settings() { return m_settings; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    const std::shared_ptr<StartupReport>& Report() const { return m_report; }
    node::ObjectRef NodeObject() const { return m_node; }
    bool Started() const { return m_started; }
    bool Embedded() const { return m_embedded; }
    SingleInstance* Instancer() const { return m_single.get(); }

private:
    bool Refuse(const char* message);
    bool WaitForQueuedSets();
    void StopThreads();

    QStringList m_arguments;
    AppSeams m_seams;
    AppSettings m_settings;
    std::shared_ptr<StartupReport> m_report;
    node::ObjectRef m_node;
    std::unique_ptr<SingleInstance> m_single;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_threadsStarted = false;
    bool m_started = false;
    bool m_embedded = false;
    bool m_longOperationNotShown = true;
};

}  // namespace k71q::shell
