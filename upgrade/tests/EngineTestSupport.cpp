/*
 * Stores status records as they arrive, picks the answer to each, and lets a test read copies or
 * wait for the end. Records and rules share one mutex, and storing a finishing record wakes
 * WaitFinished, so the engine may report from another thread.
 */
#include "EngineTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zt::test {

int FrontEnd::Handle(const StatusRecord& r) {
    Seen s {r.code, r.parameter, r.message, r.text, r.detail, r.value};
    int answer = 0;
    // Runs before the lock is taken, so a hook may call Records() or Answer() without deadlock.
    if (onRecord) answer = onRecord(s);
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(s);
    if (r.code & 0x1000) finished_.notify_all();
    if (answer != 0) return answer;
    if ((r.code & 0x10) == 0) return 1;
    for (Rule& rule : rules_) {
        if (rule.times == 0 || s.message.find(rule.contains) == std::string::npos) continue;
        // A negative count is not decremented, so -1 stays unlimited, while 1 drops to 0 and the
        // rule is skipped from then on.
        if (rule.times > 0) --rule.times;
        return rule.answer;
    }
    return fallback_;
}

std::vector<Seen> FrontEnd::Questions() const {
    std::vector<Seen> out;
    for (const Seen& s : Records())
        if (s.code & 0x10) out.push_back(s);
    return out;
}

bool FrontEnd::WaitFinished(int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, std::chrono::seconds(seconds), [this] {
        for (const Seen& s : records_)
            if (s.code & 0x1000) return true;
        return false;
    });
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace zt::test
