#include "testsupport/qt/RunningTerminal.h"

#include <QtCore/QCoreApplication>

#include "platform/registry/Registry.h"
#include "testsupport/qt/TerminalTestSupport.h"

namespace k71q::testsupport {

RunningTerminal::~RunningTerminal() { StopTerminal(); }

bool RunningTerminal::StartNode(const std::vector<std::string>& scenarios, std::string& error,
                                const std::vector<const char*>& machineKeys) {
    namespace reg = k71q::registry;
    TestApp::Get();
    WriteNodeTestProfile();
    reg::RegistryKey key;
    for (const char* k : machineKeys) {
        if (key.Create(reg::Hive::LocalMachine, k) != reg::kSuccess) {
            error = std::string("cannot create the machine key ") + k;
            return false;
        }
    }
    std::vector<std::string> args;
    for (const auto& s : scenarios) args.insert(args.end(), {"--scenario", ScenarioDir() + s});
    return sim.Start(args, error);
}

bool RunningTerminal::StartTerminal() {
    app = std::make_unique<shell::CPelmApp>(QStringList{"PelmTerminal"}, NodeSeams(sim.SnmpPort()));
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace k71q::testsupport
