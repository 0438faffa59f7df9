/*
 * Brings up the sim and then the terminal against it, and takes the terminal down again. StartNode
 * prepares the application, profile and machine keys before it starts the sim; StartTerminal comes
 * after, since its default seams carry the port the sim got. The destructor stops the terminal
 * while the sim, a member, still exists.
 */
#include "testsupport/qt/RunningTerminal.h"

#include <QtCore/QCoreApplication>

#include "platform/com/Com.h"
#include "platform/registry/Registry.h"
#include "testsupport/Process.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::testsupport {

RunningTerminal::~RunningTerminal() { StopTerminal(); }

bool RunningTerminal::StartNode(const std::vector<std::string>& scenarios, std::string& error,
                                const std::vector<const char*>& machineKeys) {
    namespace reg = k71q::registry;
    TestApp::Get();
    WriteNodeTestProfile();
    // A key an earlier test of the program made must not make the start-up checks pass.
    for (const char* k : AllMachineKeys()) reg::DeleteKey(reg::Hive::LocalMachine, k);
    reg::RegistryKey key;
    for (const char* k : machineKeys) {
        if (key.Create(reg::Hive::LocalMachine, k) != reg::kSuccess) {
            error = std::string("cannot create the machine key ") + k;
            return false;
        }
    }
    // The option is repeated for each file, in the order given.
    std::vector<std::string> args;
    for (const auto& s : scenarios) args.insert(args.end(), {"--scenario", ScenarioDir() + s});
    return sim.Start(args, error);
}

bool RunningTerminal::RegisterSlotControl(std::string& error) {
    return com::CallServerRegistration(BuildDir() + "/bin/libQKSLOT.so", false, &error) == com::S_OK;
}

bool RunningTerminal::StartTerminal() { return StartTerminal(NodeSeams(sim.SnmpPort())); }

bool RunningTerminal::StartTerminal(const shell::AppSeams& seams) {
    app = std::make_unique<shell::CPelmApp>(QStringList{"PelmTerminal"}, seams);
    // app is kept even when InitInstance fails, so StopTerminal still runs ExitInstance on it.
    const bool ok = app->InitInstance();
    frame = app->MainFrame();
    return ok;
}

void RunningTerminal::StopTerminal() {
    if (app) {
        if (app->MainFrame()) app->MainFrame()->close();
        app->ExitInstance();
    }
    app.reset();
    frame = nullptr;
    if (QCoreApplication::instance()) {
        // processEvents alone does not deliver deleteLater() deletions outside an event loop, so
        // they are sent by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace k71q::testsupport
