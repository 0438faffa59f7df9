/*
 * Records what a backup or restore job reports, so that a test can check it afterwards. Fill ties
 * a job to the recorder, the static callback finds it again through the user data, and On answers
 * and stores each record. One mutex guards the list and the finished flag, as jobs may run on
 * their own thread.
 */
#pragma once
// A caller of the backup library: records every StatusRecord and answers
// with a script.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ZTBckRst.h"

namespace zt::bck::test {

struct Report {
    uint32_t code;
    int32_t parameter;
    std::string message, title, text;
    int32_t value;
};

class JobRecorder {
public:
    // Answer for each record; default: Yes to questions, OK otherwise.
    std::function<int(const Report&)> answer;

    static int Callback(const StatusRecord* record, intptr_t userData) {
        return reinterpret_cast<JobRecorder*>(userData)->On(*record);
    }

    // The job holds a bare pointer to this recorder, which must outlive the last callback.
    void Fill(BackupJob& job) {
        job.callback = &JobRecorder::Callback;
        job.userData = reinterpret_cast<intptr_t>(this);
    }

    std::vector<Report> Reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        // Reports() takes the lock itself; holding it here too would deadlock.
        for (const Report& r : Reports())
            if (r.code & ZT_SR_MESSAGE) out.push_back(r.message);
        return out;
    }
    // Waits (bounded) for the finished record.
    bool WaitFinished(int seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; });
    }

private:
    int On(const StatusRecord& record) {
        Report r {record.code, record.parameter, record.message, record.title, record.text, record.value};
        // Runs unlocked, so the script may call Reports(), which does not yet hold this record.
        int result = answer ? answer(r) : ((record.code & ZT_SR_YESNO) ? ZT_IDYES : ZT_IDOK);
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(r);
        if (record.code & ZT_SR_FINISHED) {
            finished_ = true;
            cv_.notify_all();
        }
        return result;
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Report> reports_;
    // Not reset: after one finished job, WaitFinished returns true at once.
    bool finished_ = false;
};

}  // namespace zt::bck::test
