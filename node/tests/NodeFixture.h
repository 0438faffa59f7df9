#pragma once
// The node's objects with the request thread running on k71q-sim, for the
// tests of one kind of object: the node under test behind the recorder main frame.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "node/System.h"
#include "testsupport/NodeUnderTest.h"

namespace k71q::node::testing {

class NodeFixture : public ::testing::Test {
protected:
    // The scenario files under ScenarioDir(); a fresh CSystem of MIB 600, the
    // request settings' own time-out, the sessions open.
    void StartNode(const std::vector<std::string>& scenarios) {
        frame = std::make_shared<CountingFrame>();
        SetMainFrame(frame);
        testsupport::NodeOptions options;
        options.timeoutSeconds = std::nullopt;
        options.sessionDeadlineMs = 30000;
        std::string error;
        ASSERT_TRUE(underTest.Start(scenarios, error, options)) << error;
    }
    void TearDown() override {
        underTest.Stop();
        SetMainFrame(nullptr);
        SetUnsavedChanges(false);
    }
    std::vector<std::string> GetsNaming(const std::string& oid, const std::string& type = "get") {
        return LinesNaming(sim, oid, type);
    }
    std::vector<std::string> Errors() { return frame->Errors(); }
    // First OID of every GET in the sim's log, without `prefix` where it starts with it.
    std::vector<std::string> FirstGetOids(const std::string& prefix = "") {
        std::vector<std::string> out;
        for (const auto& line : LogLinesOfType(sim.Log(), "get")) {
            std::istringstream in(line);
            std::string word;
            while (in >> word)
                if (word.rfind("1.3.6.", 0) == 0) {
                    out.push_back(word.rfind(prefix, 0) == 0 ? word.substr(prefix.size()) : word);
                    break;
                }
        }
        return out;
    }

    testsupport::NodeUnderTest underTest;
    SimProcess& sim = underTest.Sim();
    std::shared_ptr<CountingFrame> frame;
};

}  // namespace k71q::node::testing
