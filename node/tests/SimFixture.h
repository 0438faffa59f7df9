#pragma once
// A k71q-sim per test, the request engine pointed at it and a recorder as main frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "StandIns.h"
#include "node/MainFrameRecorder.h"
#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "testsupport/CountingMainFrame.h"
#include "testsupport/ObjectOid.h"
#include "testsupport/SimProcess.h"

namespace k71q::node::testing {

using testsupport::LogLinesOfType;
using testsupport::OidCount;
using testsupport::OidOf;
using testsupport::RunTool;
using testsupport::SimProcess;
using testsupport::SourceDir;
using testsupport::WaitUntil;

// The request thread has nothing queued: every refresh and SET queued before
// has been handled (an entry leaves its queue only once it is done).
inline bool QueuesEmpty() {
    CSNMPThread* thread = GetSnmpThread();
    return thread && thread->RefreshQueueLength() == 0 && thread->SetQueueLength() == 0;
}

// The recorder main frame behind a counter of the request thread's questions.
class CountingFrame final : public node::IMainFrame {
public:
    void AddErrorText(const std::string& text) override { m_counter.AddErrorText(text); }
    void SetStatusText(const std::string& text) override { m_counter.SetStatusText(text); }
    bool IsBusy() override { return m_counter.IsBusy(); }
    bool IsApplicationActive() override { return m_counter.IsApplicationActive(); }
    winmsg::WindowHandle MainWindow() override { return m_counter.MainWindow(); }

    void SetBusy(bool busy) { m_recorder->SetBusy(busy); }
    void SetActive(bool active) { m_recorder->SetActive(active); }
    std::vector<std::string> Errors() const { return m_recorder->Errors(); }
    std::vector<std::string> Statuses() const { return m_recorder->Statuses(); }
    void ClearTexts() { m_recorder->ClearTexts(); }
    winmsg::MessageRecorder& Window() { return m_recorder->Window(); }
    int BusyAsks() const { return m_counter.BusyAsks(); }
    int ActiveAsks() const { return m_counter.ActiveAsks(); }

private:
    std::shared_ptr<MainFrameRecorder> m_recorder = std::make_shared<MainFrameRecorder>();
    testsupport::CountingMainFrame m_counter{m_recorder};
};

// GET lines (or those of `type`) of the sim's log that name `oid`.
inline std::vector<std::string> LinesNaming(SimProcess& sim, const std::string& oid, const std::string& type = "get") {
    std::vector<std::string> out;
    for (const auto& line : LogLinesOfType(sim.Log(), type)) {
        std::istringstream in(line);
        std::string word;
        while (in >> word) {
            if (word == oid) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

// The 41 columns of a CAP line port, in table order.
inline std::vector<std::uint32_t> CapIds() {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 18501; id <= 18509; ++id) ids.push_back(id);
    ids.push_back(18511);
    ids.push_back(18510);
    for (std::uint32_t id = 18512; id <= 18523; ++id) ids.push_back(id);
    ids.push_back(18525);
    ids.push_back(18527);
    for (std::uint32_t id = 18533; id <= 18548; ++id) ids.push_back(id);
    return ids;
}

inline Ref<StandIn> MakeStandIn(StandIn::Options o) { return MakeObject<StandIn>(std::move(o)); }

// CAP port 1 of card position `card` on line shelf 1 with the first n CAP columns.
inline Ref<StandIn> CapPort(int n, int card = 0, std::string name = "CAP port") {
    StandIn::Options o;
    o.name = std::move(name);
    o.group = 4;
    o.i1 = 1, o.i2 = card, o.i3 = 0;
    auto ids = CapIds();
    for (int k = 0; k < n; ++k) o.columns.push_back({ids[static_cast<std::size_t>(k)], 101, 0, 0, 0});
    return MakeStandIn(std::move(o));
}

// The third line shelf.
inline Ref<StandIn> Lcs3() {
    StandIn::Options o;
    o.name = "LCS3";
    o.group = 2;
    o.i1 = 3;
    o.columns = Columns({8011, 8008, 8006, 8007, 8001, 8010, 8016});
    o.removable = false;
    o.permanent = true;
    return MakeStandIn(std::move(o));
}

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start(SimArgs(), error)) << error;
        RequestSettings settings;
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = 0;
        SetRequestSettings(settings);
        frame = std::make_shared<CountingFrame>();
        SetMainFrame(frame);
    }
    // The simulator's command line (default: the built-in rack).
    virtual std::vector<std::string> SimArgs() { return {}; }
    void TearDown() override {
        StopSnmpThread();
        CloseSessions();
        SetMainFrame(nullptr);
        SetRequestSettings({});
        SetUnsavedChanges(false);
        sim.Stop();
    }
    void StartThread(int timeoutSeconds = 1) {
        StartSnmpThread("127.0.0.1", timeoutSeconds);
        ASSERT_TRUE(WaitUntil([] { return SessionsOpen(); }, 30000));
    }
    void ChangeSettings(const std::function<void(RequestSettings&)>& change) {
        RequestSettings s = GetRequestSettings();
        change(s);
        SetRequestSettings(s);
    }
    std::vector<std::string> GetsNaming(const std::string& oid, const std::string& type = "get") {
        return LinesNaming(sim, oid, type);
    }
    std::vector<std::string> Errors() { return frame->Errors(); }

    SimProcess sim;
    std::shared_ptr<CountingFrame> frame;
};

}  // namespace k71q::node::testing
