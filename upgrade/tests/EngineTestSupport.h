#pragma once
// What the engine tests share: a recording front-end callback with scripted
// answers, and small file helpers.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/Process.h"
#include "ZTSum.h"

namespace zt::test {

struct Seen {
    uint32_t code;
    int32_t parameter;
    std::string message, text, detail;
    int32_t value;
};

// Records every StatusRecord; a question is answered by the first rule whose
// text occurs in it, else by `fallback`. `onRecord` runs before the answer.
class FrontEnd {
public:
    struct Rule {
        std::string contains;
        int answer;
        int times = -1;  // -1: always
    };

    void Answer(const std::string& contains, int answer, int times = -1) {
        std::lock_guard<std::mutex> lock(mutex_);
        rules_.push_back({contains, answer, times});
    }
    void SetFallback(int answer) { fallback_ = answer; }
    // Forgets records, rules and the record hook.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.clear();
        rules_.clear();
        fallback_ = 1;
        onRecord = nullptr;
    }
    std::function<int(const Seen&)> onRecord;  // nonzero: that answer

    static int Callback(const StatusRecord* r, intptr_t user) {
        return reinterpret_cast<FrontEnd*>(user)->Handle(*r);
    }
    void Attach(UpgradeRequest& req) {
        req.callback = &FrontEnd::Callback;
        req.userData = reinterpret_cast<intptr_t>(this);
    }

    std::vector<Seen> Records() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }
    std::vector<Seen> Questions() const;
    // Waits (bounded) for a record with bit 0x1000.
    bool WaitFinished(int seconds);

private:
    int Handle(const StatusRecord& r);

    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::vector<Seen> records_;
    std::vector<Rule> rules_;
    int fallback_ = 1;
};

inline std::string ReadFile(const std::string& path) { return k71q::testsupport::ReadText(path); }
void WriteFile(const std::string& path, const std::string& text);
using k71q::testsupport::TempDir;

}  // namespace zt::test
