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
    // The test application, a fresh node test profile, these keys under the
    // local machine and the sim with these scenarios (files under ScenarioDir()).
    // Settings the test writes into the profile go between this and StartTerminal.
    bool StartNode(const std::vector<std::string>& scenarios, std::string& error,
                   const std::vector<const char*>& machineKeys = AllMachineKeys());
    // CPelmApp pointed at the sim, through InitInstance; `frame` is its main frame.
    bool StartTerminal();
    // Closes the frame, ExitInstance, deletes the application and delivers
    // the deferred deletes; the sim stops with the object.
    void StopTerminal();

protected:
    SimProcess sim;
    std::unique_ptr<shell::CPelmApp> app;
    shell::CMainFrame* frame = nullptr;
};

}  // namespace k71q::testsupport
