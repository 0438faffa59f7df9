/*
 * Supplies the loader that installs a new node system as the current one, connects its first-load
 * outcome to the startup report and returns it as a plain managed object.
 */
#include "shell/NodeLoader.h"

#include "node/System.h"
#include "shell/StartupTrace.h"

namespace k71q::shell {

namespace {

// Forwards the node's first-load outcome to the report the wait dialog polls.
class StartupReportAdapter final : public node::IFirstLoadReport {
public:
    explicit StartupReportAdapter(std::shared_ptr<StartupReport> report) : m_report(std::move(report)) {}

    void SetStartupError(const std::string& text) override { m_report->SetStartupError(text); }
    void SetNodeTooOld() override { m_report->SetNodeTooOld(); }
    void SetVersionProbeFailed() override { m_report->SetVersionProbeFailed(); }
    void FirstLoadEnded() override {
        // The stamp is taken before the report is marked done, so it precedes anything that a
        // poller does on seeing the flag.
        StartupStamp("load-done");
        m_report->SetFirstLoadDone();
    }

private:
    std::shared_ptr<StartupReport> m_report;
};

class SystemNodeLoader final : public NodeLoader {
public:
    node::ObjectRef NodeObject(std::shared_ptr<StartupReport> report) override {
        // Installing comes first because GetSystem on the next line has to return this new system.
        // The report is attached before the caller receives the object.
        node::CSystem::InstallSystem(node::MakeObject<node::CSystem>());
        node::CSystem* system = node::CSystem::GetSystem();
        system->SetFirstLoadReport(std::make_shared<StartupReportAdapter>(std::move(report)));
        return node::ObjectRef(static_cast<node::CManagedObject*>(system));
    }
};

}  // namespace

std::shared_ptr<NodeLoader> MakeSystemNodeLoader() { return std::make_shared<SystemNodeLoader>(); }

}  // namespace k71q::shell
