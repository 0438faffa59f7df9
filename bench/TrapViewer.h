#pragma once
// For the benchmarks that load the terminal with traps: the program-wide trap
// thread on an ephemeral loopback port, taking traps from the node's address,
// with the Event Viewer open on it, as the terminal has them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "node/SnmpRequests.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"
#include "shell/EventViewer.h"

namespace k71q::bench {

class TrapViewer {
public:
    // Null Traps() (after a line on stderr) when either did not start.
    explicit TrapViewer(const std::string& nodeAddress) {
        node::SetDialogHost(std::make_shared<ViewerHost>());
        node::OpenSessions(nodeAddress, 1, 0);
        node::TrapThreadConfig config;
        config.bindAddress = 0x7F000001;
        config.port = 0;
        const std::set<int> before = Tids();
        node::CTrapThread* traps = node::StartTrapThread(config);
        for (int tid : Tids())
            if (!before.count(tid)) m_trapTids.insert(tid);
        if (!traps || traps->Port() == 0) {
            std::fprintf(stderr, "the trap thread did not start\n");
            return;
        }
        traps->OpenEventViewer();
        m_viewer = shell::CurrentEventViewer();
        if (!m_viewer) {
            std::fprintf(stderr, "no Event Viewer\n");
            return;
        }
        m_traps = traps;
    }
    ~TrapViewer() {
        shell::DestroyEventViewer();
        node::StopTrapThread();
        node::CloseSessions();
        node::SetDialogHost(nullptr);
    }
    TrapViewer(const TrapViewer&) = delete;
    TrapViewer& operator=(const TrapViewer&) = delete;

    node::CTrapThread* Traps() const { return m_traps; }
    shell::CEventViewerDlg* Viewer() const { return m_viewer; }
    // The threads of this process that started with the trap thread.
    const std::set<int>& TrapThreadIds() const { return m_trapTids; }

    static std::set<int> Tids() {
        std::set<int> tids;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
            tids.insert(std::atoi(entry.path().filename().c_str()));
        return tids;
    }

private:
    class ViewerHost final : public node::DialogHost {
    public:
        winmsg::WindowHandle OpenEventViewer(node::CTrapThread&) override {
            return shell::OpenEventViewerWindow(nullptr);
        }
        void ShowMessage(std::string_view) override {}
    };

    node::CTrapThread* m_traps = nullptr;
    shell::CEventViewerDlg* m_viewer = nullptr;
    std::set<int> m_trapTids;
};

}  // namespace k71q::bench
