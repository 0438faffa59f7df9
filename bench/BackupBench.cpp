// Times one full backup through the ZTBckRst export against a running node:
// usage: backup_bench ADDRESS FILE   (K71Q_PORTS names the node's SNMP port)
// Prints "backup_ms <ms> entries <n> result <parameter>".
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "ZTBckRst.h"

namespace {

struct Wait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int32_t result = -1;
};

int OnStatus(const StatusRecord* record, intptr_t userData) {
    auto* wait = reinterpret_cast<Wait*>(userData);
    if (record->code & ZT_SR_FINISHED) {
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->done = true;
        wait->result = record->parameter;
        wait->cv.notify_all();
    }
    return (record->code & ZT_SR_YESNO) ? ZT_IDNO : ZT_IDOK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: backup_bench ADDRESS FILE\n");
        return 2;
    }
    Wait wait;
    BackupJob job {};
    job.size = sizeof job;
    std::snprintf(job.nodeAddress, sizeof job.nodeAddress, "%s", argv[1]);
    std::snprintf(job.backupFile, sizeof job.backupFile, "%s", argv[2]);
    std::snprintf(job.logFile, sizeof job.logFile, "%s.log", argv[2]);
    job.callback = &OnStatus;
    job.userData = reinterpret_cast<intptr_t>(&wait);
    const auto start = std::chrono::steady_clock::now();
    if (BackupZentrel(&job) != 1) return 1;
    std::unique_lock<std::mutex> lock(wait.mutex);
    if (!wait.cv.wait_for(lock, std::chrono::minutes(10), [&] { return wait.done; })) return 1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::ifstream in(argv[2]);
    long entries = -1;
    in >> entries;
    std::printf("backup_ms %lld entries %ld result %d\n", static_cast<long long>(ms.count()), entries,
                static_cast<int>(wait.result));
    return wait.result == 0 ? 0 : 1;
}
