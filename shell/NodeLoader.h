#pragma once
// What start-up needs from the node object: the object that the request
// thread loads first, and the report of that first load (version probe
// refusals, start-up error, done). Tests may put a loader of their own here.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "node/ManagedObject.h"

namespace k71q::shell {

// Written once by the request thread during the first load, read by the GUI
// thread (the done flag while the wait dialog runs, the rest after it).
class StartupReport {
public:
    void SetStartupError(const std::string& text) {
        std::lock_guard lock(m_lock);
        m_error = text;
    }
    std::string StartupError() const {
        std::lock_guard lock(m_lock);
        return m_error;
    }
    void SetNodeTooOld() { m_tooOld = true; }
    bool NodeTooOld() const { return m_tooOld; }
    void SetVersionProbeFailed() { m_probeFailed = true; }
    bool VersionProbeFailed() const { return m_probeFailed; }
    void SetFirstLoadDone() { m_done = true; }
    bool FirstLoadDone() const { return m_done; }

private:
    mutable std::mutex m_lock;
    std::string m_error;
    std::atomic<bool> m_tooOld{false};
    std::atomic<bool> m_probeFailed{false};
    std::atomic<bool> m_done{false};
};

class NodeLoader {
public:
    virtual ~NodeLoader() = default;
    // The node object. Its first Refresh on the request thread is the first
    // load and reports into `report`; Save sets 4011 on it.
    virtual node::ObjectRef NodeObject(std::shared_ptr<StartupReport> report) = 0;
};

// Installs a new program-wide node object (CSystem) whose first load reports
// into the start-up report.
std::shared_ptr<NodeLoader> MakeSystemNodeLoader();

}  // namespace k71q::shell
