#pragma once
// A terminal running against k71q-sim, for window tests: the test
// application, the node test profile, the machine keys the terminal looks
// for, the sim with its scenarios, CPelmApp through InitInstance and its
// frame; StopTerminal() (and the destructor) closes it all. A fixture derives from
// it next to ::testing::Test and uses `sim`, `app` and `frame` directly.
#include <memory>
#include <string>
#include <vector>

#include "shell/MainFrame.h"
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

protected:
    SimProcess sim;
    std::unique_ptr<shell::CPelmApp> app;
    shell::CMainFrame* frame = nullptr;
};

}  // namespace k71q::testsupport
