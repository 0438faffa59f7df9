// The Backup and Restore commands against k71q-sim and the real ZTBckRst.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "testsupport/qt/TerminalTestSupport.h"
#include "testsupport/SimProcess.h"
#include "node/SnmpRequests.h"
#include "platform/registry/Registry.h"
#include "shell/BackupRestore.h"

using namespace k71q;
using namespace k71q::shell;
using namespace k71q::testsupport;
namespace reg = k71q::registry;

namespace {

constexpr const char* kPassword = "s3cr3t-Pw";

struct Box {
    std::string text, caption;
    unsigned style;
    bool overDialog;  // the progress dialog was still open
};

// One report as the library sent it, what the terminal answered and what the
// dialog showed right after.
struct Seen {
    uint32_t code = 0;
    int32_t parameter = 0;
    int32_t value = 0;
    std::string text, title;
    int answer = 0;
    int polling = 0;
    int bar = -1;
    std::string top, first;
};

struct Spy {
    std::mutex lock;
    ZTStatusCallback callback = nullptr;
    intptr_t userData = 0;
    std::vector<Seen> seen;
    // GUI thread: what the dialog showed as it closed.
    bool watching = false;
    int barAtEnd = -1;
    std::string topAtEnd, firstAtEnd;
    BackupJob record{};
    std::function<void(const StatusRecord&)> onRecord;  // worker thread, before the answer
};
Spy* g_spy = nullptr;

std::string Text(const char* field, size_t n) { return std::string(field, ::strnlen(field, n)); }

int SpyCallback(const StatusRecord* r, intptr_t) {
    if (g_spy->onRecord) g_spy->onRecord(*r);
    // As the record comes: the terminal turns polling back on once it has the final one.
    const int polling = node::GetRequestSettings().pollingIntervalSeconds;
    const int answer = g_spy->callback(r, g_spy->userData);
    Seen s;
    s.code = r->code;
    s.parameter = r->parameter;
    s.value = r->value;
    s.text = Text(r->text, 256);
    s.title = Text(r->title, 256);
    s.answer = answer;
    s.polling = polling;
    if ((r->code & ZT_SR_FINISHED) == 0) {
        // Posted texts are queued before this call, so the dialog shows them now.
        UiDispatcher::Run([&s] {
            auto* d = qobject_cast<CBackupProgressDlg*>(QApplication::activeModalWidget());
            if (!d) return;
            s.bar = d->Progress()->value();
            s.top = d->TopLine()->text().toStdString();
            s.first = d->FirstLine()->text().toStdString();
            if (std::exchange(g_spy->watching, true)) return;
            QObject::connect(d, &QDialog::finished, d, [spy = g_spy, d] {
                spy->barAtEnd = d->Progress()->value();
                spy->topAtEnd = d->TopLine()->text().toStdString();
                spy->firstAtEnd = d->FirstLine()->text().toStdString();
            });
        });
    }
    std::lock_guard lock(g_spy->lock);
    g_spy->seen.push_back(std::move(s));
    return answer;
}

// Puts the spy between the library and the dialog.
int Hook(BackupJob* job) {
    std::lock_guard lock(g_spy->lock);
    g_spy->record = *job;
    g_spy->callback = job->callback;
    g_spy->userData = job->userData;
    job->callback = &SpyCallback;
    job->userData = 0;
    return 1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class BackupRestore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApp::Get();
        std::string error;
        s_sim = new testsupport::SimProcess;
        // The rack with a row in every table a backup walks, in-band management included.
        const std::string scenarios = testsupport::SourceDir() + "/sim/scenarios/";
        ASSERT_TRUE(s_sim->Start({"--scenario", scenarios + "default.scn", "--scenario", scenarios + "backup-rack.scn"},
                                 error))
            << error;
        // The library finds the agent through the process port map, read once.
        ::setenv("K71Q_PORTS", ("snmp=" + std::to_string(s_sim->SnmpPort())).c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The last job's worker ends its sessions after its final record.
        QThread::msleep(300);
        delete s_sim;
        s_sim = nullptr;
    }

    void SetUp() override {
        UseTerminalProfile();
        reg::WriteProfileString(kOptions, "NodePassword", kPassword);
        g_spy = &m_spy;
        settings.useEthernet = 1;
        settings.address = "127.0.0.1";
        node::RequestSettings request;
        request.pollingIntervalSeconds = 123;
        node::SetRequestSettings(request);
        BackupRestoreSeams seams;
        seams.fileDialog = [this](QWidget*, bool open, const std::string& folder) -> std::optional<std::string> {
            m_dialogs.push_back({open, folder, node::GetRequestSettings().pollingIntervalSeconds});
            return m_file;
        };
        seams.messageBox = [this](const std::string& text, const std::string& caption, unsigned style) {
            std::lock_guard lock(m_boxLock);
            const bool open = qobject_cast<CBackupProgressDlg*>(QApplication::activeModalWidget()) != nullptr;
            m_boxes.push_back({text, caption, style, open});
            return m_boxAnswer;
        };
        seams.backup = [this](BackupJob* job) { return Hook(job) && (m_backup ? m_backup(job) : BackupZentrel(job)); };
        seams.restore = [](BackupJob* job) { return Hook(job) && RestoreZentrel(job); };
        seams.fullRefresh = [this] { ++m_refreshes; };
        SetBackupRestoreSeams(std::move(seams));
        m_dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    }
    void TearDown() override {
        SetBackupRestoreSeams({});
        node::SetRequestSettings({});
        g_spy = nullptr;
        s_sim->Control("fault clear");
    }

    // The spy notes a record once the terminal has answered it, so the final
    // record of a job may be noted just after the dialog closed.
    std::vector<Seen> SeenRecords() {
        WaitFor([&] {
            std::lock_guard lock(m_spy.lock);
            return m_spy.seen.empty() || (m_spy.seen.back().code & ZT_SR_FINISHED) != 0;
        }, 30000);
        std::lock_guard lock(m_spy.lock);
        return m_spy.seen;
    }
    std::vector<Box> Boxes() {
        std::lock_guard lock(m_boxLock);
        return m_boxes;
    }
    // A finished backup of the simulated rack, made once.
    std::string BackupFile() {
        static std::string made;
        if (!made.empty()) return made;
        m_file = m_dir + "/rack.ztb";
        RunBackupCommand(nullptr, settings);
        auto seen = SeenRecords();
        if (!seen.empty() && seen.back().parameter == ZTBCKRST_RESULT_SUCCESS) made = *m_file;
        m_spy.seen.clear();
        return made;
    }

    struct FileDialogCall {
        bool open;
        std::string folder;
        int polling;
    };
    static inline testsupport::SimProcess* s_sim = nullptr;
    AppSettings settings;
    Spy m_spy;
    std::optional<std::string> m_file;
    std::function<int(BackupJob*)> m_backup;
    std::vector<FileDialogCall> m_dialogs;
    std::mutex m_boxLock;
    std::vector<Box> m_boxes;
    int m_boxAnswer = ZT_IDOK;
    int m_refreshes = 0;
    std::string m_dir;
};

TEST(BackupRestoreNames, LogFileReplacesOnlyTheNamesExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/node1.ztb", "/data/node1.log"},
        {"cfg.v2/node1", "cfg.v2/node1.log"},
        {"node1", "node1.log"},
        {"/a.b/c.d/node.1.ztb", "/a.b/c.d/node.1.log"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(LogFileFor(in), out) << in;
    CBackupJob job;
    job.SetFile("cfg.v2/node1");
    EXPECT_EQ(Text(job.Record().logFile, ZTBCKRST_PATH_LEN), "cfg.v2/node1.log");
    job.SetFile("other.ztb");  // a log already named stays
    EXPECT_EQ(Text(job.Record().logFile, ZTBCKRST_PATH_LEN), "cfg.v2/node1.log");
}

TEST(BackupRestoreNames, FirstListedStyleBitWins) {
    const std::pair<uint32_t, unsigned> cases[] = {
        {0x10 | 0x20 | 0x80, 0x20}, {0x10 | 0x80, 0x80}, {0x10, 0x80}, {0x10 | 0x200 | 0x100, 0x100},
        {0x10 | 0x40 | 0x200, 0x40}, {0x2010 | 0x200, 0x200},
    };
    for (auto [code, style] : cases) EXPECT_EQ(BoxStyleOf(code), style) << std::hex << code;
}

TEST(BackupProgressDialog, AfterCancelEveryRecordIsAnsweredCancelWithoutABox) {
    std::vector<std::pair<std::string, unsigned>> boxes;
    BackupRestoreSeams seams;
    seams.messageBox = [&](const std::string& text, const std::string&, unsigned style) {
        boxes.emplace_back(text, style);
        return ZT_IDYES;
    };
    SetBackupRestoreSeams(std::move(seams));
    CBackupJob job;
    CBackupProgressDlg dialog(job);
    StatusRecord question{};
    question.code = 0x2010 | 0x20 | 0x80;
    std::strcpy(question.message, "Go on?");
    StatusRecord progress{};
    progress.code = 0x400E;
    progress.value = 40;
    EXPECT_EQ(dialog.OnStatus(question), ZT_IDYES);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("Go on?"), 0x20u));
    EXPECT_EQ(dialog.OnStatus(progress), ZT_IDOK);
    EXPECT_EQ(dialog.Progress()->value(), 40);
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    dialog.reject();  // Cancel: the dialog waits for the library's end
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(dialog.OnStatus(question), ZT_IDCANCEL);
    EXPECT_EQ(dialog.OnStatus(progress), ZT_IDCANCEL);
    EXPECT_EQ(boxes.size(), 1u);
    SetBackupRestoreSeams({});
}

// A report as the library's worker sends it.
StatusRecord Report(uint32_t code, int value, const std::string& text, int parameter = 0) {
    StatusRecord r{};
    r.code = code;
    r.value = value;
    r.parameter = parameter;
    std::snprintf(r.title, sizeof r.title, "Performing Restore");
    std::snprintf(r.text, sizeof r.text, "%s", text.c_str());
    return r;
}
constexpr uint32_t kProgress = 0x400E;
constexpr uint32_t kFinal = 0x3002;

// Returns once everything posted to the GUI thread before the call has run.
void DeliverQueued() {
    bool reached = false;
    UiDispatcher::Post([&reached] { reached = true; });
    ASSERT_TRUE(WaitFor([&] { return reached; }, 30000));
}

// Runs send on a worker thread, as the library calls back, while the GUI
// thread runs no events (as when it is busy); true when send got through
// meanwhile. Either way the worker is joined, with the event loop running
// once it has to be.
bool SendWhileGuiBusy(const std::function<void()>& send) {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
        send();
        std::lock_guard guard(lock);
        done = true;
        cv.notify_all();
    });
    bool through = false;
    {
        std::unique_lock guard(lock);
        through = cv.wait_for(guard, std::chrono::seconds(10), [&] { return done; });
    }
    WaitFor([&] {
        std::lock_guard guard(lock);
        return done;
    }, 120000);
    worker.join();
    return through;
}

TEST(BackupProgressDialog, ReportsNeverWaitForABusyGuiThreadAndTheBarTakesOnlyTheNewest) {
    CBackupJob job;
    CBackupProgressDlg dialog(job);
    int barChanges = 0;
    QObject::connect(dialog.Progress(), &QProgressBar::valueChanged, [&barChanges] { ++barChanges; });
    constexpr int kReports = 2000;
    std::atomic<int> sent{0};
    const bool through = SendWhileGuiBusy([&] {
        for (int i = 1; i <= kReports; ++i) {
            dialog.OnStatus(Report(kProgress, i * 97 / kReports, "Line " + std::to_string(i)));
            ++sent;
        }
    });
    EXPECT_TRUE(through) << "the worker waited for the GUI thread";
    DeliverQueued();
    EXPECT_EQ(sent, kReports);
    EXPECT_EQ(dialog.Progress()->value(), 97);
    EXPECT_EQ(dialog.TopLine()->text().toStdString(), "Line 2000");
    EXPECT_EQ(dialog.FirstLine()->text().toStdString(), "Performing Restore");
    // Everything came while the GUI thread was busy: the bar moved once, to the newest value.
    EXPECT_EQ(barChanges, 1);
}

TEST(BackupProgressDialog, TextsKeepTheirOrderABoxWaitsForItsAnswerAndTheBarEndsAtTheLastValue) {
    constexpr int kLines = 3000;
    constexpr int kAskAfter = 1500;
    struct AtBox {
        int sent;
        std::string top;
        int bar;
    };
    std::vector<AtBox> atBox;
    std::atomic<int> sent{0};
    std::vector<int> answers;  // the worker's
    std::thread worker;
    BackupRestoreSeams seams;
    seams.messageBox = [&](const std::string&, const std::string&, unsigned) {
        auto* d = qobject_cast<CBackupProgressDlg*>(QApplication::activeModalWidget());
        atBox.push_back({sent.load(), d ? d->TopLine()->text().toStdString() : "", d ? d->Progress()->value() : -1});
        return ZT_IDYES;
    };
    seams.restore = [&](BackupJob* job) {
        worker = std::thread([&answers, &sent, callback = job->callback, user = job->userData] {
            auto send = [&](const StatusRecord& r) {
                answers.push_back(callback(&r, user));
                ++sent;
            };
            for (int i = 1; i <= kLines; ++i) {
                send(Report(kProgress, i * 97 / kLines, "Line " + std::to_string(i)));
                if (i != kAskAfter) continue;
                StatusRecord question = Report(0x2010 | 0x20, 0, "");
                std::snprintf(question.message, sizeof question.message, "Go on?");
                send(question);
            }
            send(Report(kFinal, 0, "Restore Complete", ZTBCKRST_RESULT_SUCCESS));
        });
        return 1;
    };
    SetBackupRestoreSeams(seams);
    CBackupJob job;
    job.m_kind = 0;
    CBackupProgressDlg dialog(job);
    // The line numbers the top line showed, looked at on every turn of the event loop.
    std::vector<int> shown;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QString top = dialog.TopLine()->text();
        if (!top.startsWith("Line ")) return;
        const int n = top.mid(5).toInt();
        if (shown.empty() || shown.back() != n) shown.push_back(n);
    });
    look.start();
    dialog.exec();
    look.stop();
    worker.join();
    SetBackupRestoreSeams({});

    ASSERT_FALSE(shown.empty());
    for (size_t i = 1; i < shown.size(); ++i) ASSERT_LT(shown[i - 1], shown[i]) << "an older text came back";
    // The box came over the texts reported before it, while the worker waited for its answer.
    ASSERT_EQ(atBox.size(), 1u);
    EXPECT_EQ(atBox[0].sent, kAskAfter);
    EXPECT_EQ(atBox[0].top, "Line " + std::to_string(kAskAfter));
    EXPECT_EQ(atBox[0].bar, kAskAfter * 97 / kLines);
    ASSERT_EQ(answers.size(), static_cast<size_t>(kLines + 2));
    EXPECT_EQ(answers[kAskAfter], ZT_IDYES);
    // The end shows the final texts over the bar's last value.
    EXPECT_EQ(dialog.Progress()->value(), 97);
    EXPECT_EQ(dialog.TopLine()->text().toStdString(), "Restore Complete");
    EXPECT_EQ(dialog.Outcome(), ZTBCKRST_RESULT_SUCCESS);
}

TEST(BackupProgressDialog, NothingReachesAClosedOrDeletedDialog) {
    CBackupJob job;
    CBackupProgressDlg dialog(job);
    EXPECT_TRUE(SendWhileGuiBusy([&dialog] {
        dialog.OnStatus(Report(kProgress, 30, "Line 1"));
        dialog.OnStatus(Report(kFinal, 0, "Restore Complete", ZTBCKRST_RESULT_SUCCESS));
    }));
    ASSERT_TRUE(WaitFor([&] { return dialog.Outcome() != -1; }, 30000));
    // A report after the end (one the library never sends) changes nothing.
    EXPECT_TRUE(SendWhileGuiBusy([&dialog] { dialog.OnStatus(Report(kProgress, 55, "Late")); }));
    DeliverQueued();
    EXPECT_EQ(dialog.Progress()->value(), 30);
    EXPECT_EQ(dialog.TopLine()->text().toStdString(), "Restore Complete");
    // Nor does it leave the refresh running until the dialog goes.
    EXPECT_FALSE(dialog.RefreshTimer()->isActive());
    // A dialog deleted with an update queued for it is not touched.
    auto other = std::make_unique<CBackupProgressDlg>(job);
    EXPECT_TRUE(SendWhileGuiBusy([&other] { other->OnStatus(Report(kProgress, 40, "Line 2")); }));
    other.reset();
    DeliverQueued();
}

TEST_F(BackupRestore, CancelInFileDialogRestoresPollingAndStillRefreshes) {
    reg::RegistryKey key;
    ASSERT_EQ(key.Create(reg::Hive::LocalMachine, bkr::kUpgradeKey), reg::kSuccess);
    key.SetString("LogPath", "");
    key.SetString("LastUpgradeFile", "/srv/upgrades/last.txt");
    m_file.reset();
    RunBackupCommand(nullptr, settings);
    RunRestoreCommand(nullptr, settings);
    ASSERT_EQ(m_dialogs.size(), 2u);
    EXPECT_FALSE(m_dialogs[0].open);
    EXPECT_TRUE(m_dialogs[1].open);
    for (const auto& d : m_dialogs) {
        EXPECT_EQ(d.polling, 0);
        EXPECT_EQ(d.folder, "/srv/upgrades/");  // only the dialog's starting folder
    }
    EXPECT_EQ(node::GetRequestSettings().pollingIntervalSeconds, 123);
    EXPECT_EQ(m_refreshes, 2);
    EXPECT_TRUE(SeenRecords().empty());
    key.SetString("LogPath", "/srv/logs/");
    RunBackupCommand(nullptr, settings);
    EXPECT_EQ(m_dialogs.back().folder, "/srv/logs/");
}

TEST_F(BackupRestore, BackupShowsEveryReportAndEndsQuietly) {
    m_file = m_dir + "/cfg.v2";
    ASSERT_EQ(::mkdir(m_file->c_str(), 0700), 0);
    *m_file += "/node1";
    RunBackupCommand(nullptr, settings);
    auto seen = SeenRecords();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().code, 0x3002u);
    EXPECT_EQ(seen.back().parameter, ZTBCKRST_RESULT_SUCCESS);
    // The dialog shows reports a moment after they come, and a newer one may
    // replace one not yet shown; so what it shows right after a report is
    // that report or one before it, never older than what it showed before
    // (the library's own values fall back at each stage: 80 to 20, 60 to 0).
    // The lists start with what it shows before any report.
    std::vector<int> values{0};
    std::vector<std::pair<std::string, std::string>> texts{{"Backing Up MIB", "Top"}};
    size_t valueAt = 0, textAt = 0;  // the report shown last
    int progress = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const auto& s = seen[i];
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(s.polling, 0);
        EXPECT_EQ(s.answer, ZT_IDOK);
        if ((s.code & ZT_SR_PROGRESS) != 0) {
            ++progress;
            values.push_back(s.value);
        }
        if ((s.code & ZT_SR_TEXTS) != 0) texts.emplace_back(s.title, s.text);
        if ((s.code & ZT_SR_FINISHED) != 0) continue;
        const auto value = std::find(values.begin() + valueAt, values.end(), s.bar);
        ASSERT_TRUE(value != values.end()) << "bar " << s.bar << " is not a report since the one shown before";
        valueAt = value - values.begin();
        const auto text = std::find(texts.begin() + textAt, texts.end(), std::make_pair(s.first, s.top));
        ASSERT_TRUE(text != texts.end()) << "\"" << s.first << "\" / \"" << s.top
                                         << "\" is not a report since the one shown before";
        textAt = text - texts.begin();
    }
    // It ends on the last value and texts reported.
    EXPECT_EQ(m_spy.barAtEnd, values.back());
    EXPECT_EQ(m_spy.firstAtEnd, texts.back().first);
    EXPECT_EQ(m_spy.topAtEnd, texts.back().second);
    EXPECT_GT(progress, 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(node::GetRequestSettings().pollingIntervalSeconds, 123);
    EXPECT_EQ(m_refreshes, 1);
    // The record the library got: the file, the log beside it, the login.
    EXPECT_EQ(Text(m_spy.record.backupFile, ZTBCKRST_PATH_LEN), *m_file);
    EXPECT_EQ(Text(m_spy.record.logFile, ZTBCKRST_PATH_LEN), *m_file + ".log");
    EXPECT_EQ(Text(m_spy.record.nodePassword, ZTBCKRST_LOGIN_LEN), kPassword);
    EXPECT_EQ(Text(m_spy.record.nodeAddress, ZTBCKRST_TEXT_LEN), "127.0.0.1");
    EXPECT_EQ(m_spy.record.writeAll, 0);
    EXPECT_EQ(m_spy.record.downloadFlash, 0);
    EXPECT_FALSE(ReadAll(*m_file).empty());
    const std::string log = ReadAll(*m_file + ".log");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

TEST_F(BackupRestore, CancelAnswersEveryLaterRecordWithCancelAndShowsNoBox) {
    m_file = m_dir + "/cancelled.ztb";
    std::atomic<bool> clicked{false};
    m_spy.onRecord = [&](const StatusRecord& r) {
        if ((r.code & ZT_SR_PROGRESS) == 0 || clicked.exchange(true)) return;
        UiDispatcher::Run([] {
            auto* d = qobject_cast<CBackupProgressDlg*>(QApplication::activeModalWidget());
            if (d) d->CancelButton()->click();
        });
    };
    RunBackupCommand(nullptr, settings);
    auto seen = SeenRecords();
    ASSERT_TRUE(clicked);
    ASSERT_FALSE(seen.empty());
    bool after = false;
    for (const auto& s : seen) {
        if ((s.code & ZT_SR_PROGRESS) != 0 && !after) {
            after = true;  // the record during which Cancel was pressed
            EXPECT_EQ(s.answer, ZT_IDCANCEL);
            continue;
        }
        if (after) {
            EXPECT_EQ(s.answer, ZT_IDCANCEL) << std::hex << s.code;
        }
    }
    EXPECT_EQ(seen.back().code, 0x3002u);
    EXPECT_EQ(seen.back().parameter, ZTBCKRST_RESULT_CANCELLED);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_EQ(node::GetRequestSettings().pollingIntervalSeconds, 123);
}

TEST_F(BackupRestore, FailedBackupIsShownBeforeTheDialogCloses) {
    m_file = m_dir + "/failing.ztb";
    // Every read of the node fails with genErr (a silent node costs Mibwire
    // minutes of pauses per request, so the failure comes from the agent).
    ASSERT_EQ(s_sim->Command("fault generr 1").rfind("error", 0), std::string::npos);
    m_boxAnswer = ZT_IDOK;
    RunBackupCommand(nullptr, settings);
    auto seen = SeenRecords();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().parameter, ZTBCKRST_RESULT_FAILED);
    auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, bkr::kBoxCaption);
    EXPECT_EQ(boxes.back().text, std::string(bkr::kBackupFailed) + m_dir + "/failing.log");
    EXPECT_TRUE(boxes.back().overDialog);
    for (const auto& b : boxes) EXPECT_EQ(b.text.find(kPassword), std::string::npos);
    EXPECT_EQ(m_refreshes, 1);
}

TEST_F(BackupRestore, ExportThatStartsNothingIsReported) {
    m_file = m_dir + "/never.ztb";
    m_backup = [](BackupJob*) { return 0; };
    RunBackupCommand(nullptr, settings);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, bkr::kBackupNotStarted);
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_EQ(node::GetRequestSettings().pollingIntervalSeconds, 123);
}

TEST_F(BackupRestore, RestoreChoicesReachTheRecord) {
    const std::string file = BackupFile();
    ASSERT_FALSE(file.empty());
    const int refreshes = m_refreshes;
    struct Case {
        int radio;
        uint8_t include, only;
    };
    for (Case c : {Case{bkr::kFullRestore, 1, 0}, Case{bkr::kEquipmentOnly, 0, 0}, Case{bkr::kConnectionsOnly, 1, 1}}) {
        m_spy.seen.clear();
        m_file = file;
        OnNextModal([c](QDialog* d) {
            auto* options = qobject_cast<CRestoreOptionsDlg*>(d);
            if (!options) return;
            EXPECT_TRUE(options->Radio(bkr::kFullRestore)->isChecked());
            options->Radio(c.radio)->setChecked(true);
            options->accept();
        });
        RunRestoreCommand(nullptr, settings);
        auto seen = SeenRecords();
        ASSERT_FALSE(seen.empty()) << c.radio;
        EXPECT_EQ(m_spy.record.includeConnections, c.include) << c.radio;
        EXPECT_EQ(m_spy.record.connectionsOnly, c.only) << c.radio;
        EXPECT_EQ(seen.back().code, 0x3002u);
        EXPECT_EQ(seen.back().parameter, ZTBCKRST_RESULT_SUCCESS) << c.radio;
    }
    for (auto& b : Boxes()) ADD_FAILURE() << b.text;
    // Cancel in Restore Options ends the command without a job.
    m_spy.seen.clear();
    OnNextModal([](QDialog* d) { d->reject(); });
    RunRestoreCommand(nullptr, settings);
    EXPECT_TRUE(SeenRecords().empty());
    EXPECT_EQ(m_refreshes, refreshes + 4);
    EXPECT_EQ(node::GetRequestSettings().pollingIntervalSeconds, 123);
}

TEST_F(BackupRestore, LibraryQuestionIsAskedAndAnswered) {
    const std::string file = BackupFile();
    ASSERT_FALSE(file.empty());
    // The same backup claiming another number of cards makes the library ask.
    std::string data = ReadAll(file);
    const size_t lineEnd = data.find('\r');
    ASSERT_NE(lineEnd, std::string::npos);
    size_t p = 0;
    for (int token = 0; token < 3; ++token) {
        p = data.find_first_not_of(' ', p);
        p = data.find_first_not_of("0123456789", p);
    }
    ASSERT_LT(p, lineEnd);
    char& digit = data[p - 1];
    digit = digit == '0' ? '1' : static_cast<char>(digit - 1);
    const std::string changed = m_dir + "/cards.ztb";
    std::ofstream(changed, std::ios::binary) << data;
    m_file = changed;
    for (int answer : {ZT_IDNO, ZT_IDYES}) {
        m_spy.seen.clear();
        m_boxes.clear();
        m_boxAnswer = answer;
        OnNextModal([](QDialog* d) { d->accept(); });
        RunRestoreCommand(nullptr, settings);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << answer;
        EXPECT_EQ(boxes[0].caption, "Zentrel Backup / Restore");
        EXPECT_EQ(boxes[0].style, 0x20u);
        auto seen = SeenRecords();
        ASSERT_FALSE(seen.empty());
        bool asked = false;
        for (const auto& s : seen) {
            if ((s.code & ZT_SR_MESSAGE) != 0) asked = s.answer == answer;
        }
        EXPECT_TRUE(asked) << answer;
        EXPECT_EQ(seen.back().parameter, answer == ZT_IDNO ? ZTBCKRST_RESULT_CANCELLED : ZTBCKRST_RESULT_SUCCESS);
    }
}

}  // namespace
