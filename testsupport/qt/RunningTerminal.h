#pragma once
// A terminal running against k71q-sim, for window tests: the test
// application, the node test profile, the machine keys the terminal looks
// for, the sim with its scenarios, CPelmApp through InitInstance and its
// frame; StopTerminal() (and the destructor) closes it all. A fixture derives from
// it next to ::testing::Test and uses `sim`, `app` and `frame` directly.
#include <gtest/gtest.h>

#include <QtWidgets/QTabWidget>

#include <memory>
#include <string>
#include <vector>

#include "shell/MainFrame.h"
#include "shell/ObjectWindow.h"
#include "shell/PelmApp.h"
#include "testsupport/SimProcess.h"

namespace k71q::testsupport {

class RunningTerminal {
public:
    RunningTerminal() = default;
    ~RunningTerminal();
    RunningTerminal(const RunningTerminal&) = delete;
    RunningTerminal& operator=(const RunningTerminal&) = delete;

    static std::vector<const char*> AllMachineKeys() {
        return {shell::kSnmpServiceKey, shell::kRasPppKey, shell::kSlotControlKey};
    }
    // The test application, a fresh node test profile, only these of the
    // machine keys (the others removed) and the sim with these scenarios
    // (files under ScenarioDir()). Settings the test writes into the profile
    // go between this and StartTerminal.
    bool StartNode(const std::vector<std::string>& scenarios, std::string& error,
                   const std::vector<const char*>& machineKeys = AllMachineKeys());
    // Registers the slot control of this build in the machine hive, for tests
    // whose terminal loads it.
    static bool RegisterSlotControl(std::string& error);
    // CPelmApp pointed at the sim, through InitInstance; `frame` is its main frame.
    bool StartTerminal();
    // The same with seams of the test's own (NodeSeams(sim.SnmpPort()) changed).
    bool StartTerminal(const shell::AppSeams& seams);
    // Closes the frame, ExitInstance, deletes the application and delivers
    // the deferred deletes; the sim stops with the object.
    void StopTerminal();

    // The object's window with the tab of page class P made current; a failure
    // of the test when the window has no such tab.
    template <class P>
    P* OpenTab(node::CManagedObject* object) {
        shell::CPelmView* view = shell::OpenObjectWindow(*frame, node::ObjectRef(object));
        if (!view) return nullptr;
        for (int i = 0; i < view->Sheet()->count(); ++i) {
            auto* tab = qobject_cast<shell::CPelmPage*>(view->Sheet()->widget(i));
            if (auto* page = tab ? dynamic_cast<P*>(tab->Page()) : nullptr) {
                view->Sheet()->setCurrentIndex(i);
                return page;
            }
        }
        ADD_FAILURE() << "no such tab";
        return nullptr;
    }

protected:
    SimProcess sim;
    std::unique_ptr<shell::CPelmApp> app;
    shell::CMainFrame* frame = nullptr;
};

}  // namespace k71q::testsupport
