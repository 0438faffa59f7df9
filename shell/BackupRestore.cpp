/*
 * Runs a backup or restore from the menu command to the final report. RunCommand stops polling,
 * asks for a file, fills a job record and shows a modal progress dialog, which starts the library
 * and gets its reports through a static callback. OnStatus stores the newest texts and value under
 * a lock, because reports may come from a worker thread, and the GUI thread shows them at a
 * limited rate. The final report closes the dialog; then the polling interval is put back and a
 * full refresh requested. Replaceable functions, the seams, can take the place of the library, the
 * boxes and the refresh.
 */
#include "shell/BackupRestore.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "platform/registry/Registry.h"
#include "pages/TemplateLayout.h"
#include "shell/QtAdapters.h"

namespace k71q::shell {
namespace reg = k71q::registry;

namespace {

std::mutex g_seamLock;
BackupRestoreSeams g_seams;

// Returns a copy, so the lock is not held while a seam runs; a message box may stay open for long.
BackupRestoreSeams CurrentSeams() {
    std::lock_guard lock(g_seamLock);
    return g_seams;
}

// Cuts the text to N - 1 bytes and always terminates it: a field of 8 keeps 7 bytes of a 10-byte
// text.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// strnlen stops at N, so a field filled to its last byte without a terminator is read whole and
// not beyond.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, ::strnlen(field, N));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Shows a box for one of the library's styles and turns the button pressed into the library's
// answer code. It creates widgets, so it has to run on the GUI thread; OnStatus gets here through
// the dispatcher.
int ShowBox(QWidget* owner, const std::string& text, unsigned style) {
    auto seams = CurrentSeams();
    if (seams.messageBox) return seams.messageBox(text, bkr::kBoxCaption, style);
    QMessageBox box(owner);
    box.setWindowTitle(bkr::kBoxCaption);
    box.setText(FromUtf8(text));
    struct Choice {
        unsigned style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    };
    static const Choice kChoices[] = {
        {0x20, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question},
        {0x40, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question},
        {0x80, QMessageBox::Ok, QMessageBox::Warning},
        {0x100, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning},
        {0x200, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Question},
    };
    // The style is compared as a whole value, so it must be a single bit, as BoxStyleOf returns
    // it. A combination such as 0x60 would match no row and leave the box with Qt's defaults.
    for (const auto& c : kChoices) {
        if (c.style != style) continue;
        box.setStandardButtons(c.buttons);
        box.setIcon(c.icon);
    }
    switch (box.exec()) {
        case QMessageBox::Yes: return ZT_IDYES;
        case QMessageBox::No: return ZT_IDNO;
        case QMessageBox::Retry: return ZT_IDRETRY;
        case QMessageBox::Cancel: return ZT_IDCANCEL;
        case QMessageBox::Ok: return ZT_IDOK;
        // Style 0x20 offers no Cancel, so closing that box counts as No; for the other styles it
        // counts as Cancel.
        default: return (style == 0x20) ? ZT_IDNO : ZT_IDCANCEL;  // closed without a button
    }
}

// No value means that the user gave up the choice. The start folder is worked out before the seam
// is tried, so a replacement gets the same one.
std::optional<std::string> AskFile(QWidget* parent, bool open) {
    const std::string folder = DefaultBackupFolder();
    auto seams = CurrentSeams();
    if (seams.fileDialog) return seams.fileDialog(parent, open, folder);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDefaultSuffix(QString::fromLatin1(bkr::kDefaultExtension + 1));
    dialog.setNameFilters({"Zentrel Backup(*.ztb)", "All Files (*.*)"});
    // An empty folder leaves the start directory to Qt.
    if (!folder.empty()) dialog.setDirectory(FromUtf8(folder));
    const QString file = ExecFileDialog(dialog);
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

// Everything after the file prompt is optional, but the end of the function is reached on each of
// these paths, so a cancelled prompt also gets its polling interval back.
void RunCommand(QWidget* parent, const AppSettings& settings, bool restore) {
    CBackupJob job;
    job.Reset();
    // No polls are queued while the job runs; the value comes back afterwards.
    auto request = node::GetRequestSettings();
    const int polling = request.pollingIntervalSeconds;
    request.pollingIntervalSeconds = 0;
    node::SetRequestSettings(request);

    if (auto path = AskFile(parent, restore)) {
        job.SetFile(*path);
        // 0 is a restore and 1 a backup.
        job.m_kind = restore ? 0 : 1;
        // Without Ethernet the record gets an empty address.
        job.SetNodeAddress(settings.useEthernet != 0 ? settings.address : std::string());
        job.SetLogins(settings);
        bool run = true;
        if (restore) {
            CRestoreOptionsDlg options(parent);
            run = options.exec() == QDialog::Accepted;
            // Full restore sets the two fields to 1 and 0, equipment only to 0 and 0, connections
            // only to 1 and 1. They are also filled when the options were cancelled, but then no
            // job is started.
            job.GetRecord()->includeConnections = options.m_choice != bkr::kEquipmentOnly ? 1 : 0;
            job.GetRecord()->connectionsOnly = options.m_choice == bkr::kConnectionsOnly ? 1 : 0;
        }
        if (run) {
            CBackupProgressDlg dialog(job, parent);
            dialog.exec();
        }
    }

    // The settings are read again instead of reusing the earlier copy, so changes made to other
    // fields while the dialogs were open survive and only the interval is put back.
    request = node::GetRequestSettings();
    request.pollingIntervalSeconds = polling;
    node::SetRequestSettings(request);
    auto seams = CurrentSeams();
    if (seams.fullRefresh) seams.fullRefresh();
    else node::RequestFullRefresh();
}

}  // namespace

void SetBackupRestoreSeams(BackupRestoreSeams seams) {
    std::lock_guard lock(g_seamLock);
    g_seams = std::move(seams);
}

// Replaces the extension by ".log", but only when the last dot belongs to the file name.
// "/a/site.ztb" gives "/a/site.log", while "/a.b/site" has its dot in the folder and gives
// "/a.b/site.log".
std::string LogFileFor(const std::string& backupFile) {
    const size_t slash = backupFile.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = backupFile.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return backupFile + ".log";
    return backupFile.substr(0, dot) + ".log";
}

// Prefers LogPath and falls back to the folder of LastUpgradeFile. The result is empty when the
// key cannot be opened or neither value is usable.
std::string DefaultBackupFolder() {
    reg::RegistryKey key;
    if (key.Open(reg::Hive::LocalMachine, bkr::kUpgradeKey) != reg::kSuccess) return {};
    std::string folder;
    if (key.QueryString("LogPath", folder) != reg::kSuccess) folder.clear();
    // A path longer than 260 is treated like a missing one, so the fallback below gets its turn.
    if (folder.size() > 260) folder.clear();
    if (folder.empty()) {
        std::string last;
        if (key.QueryString("LastUpgradeFile", last) == reg::kSuccess && last.size() <= 260) {
            const size_t sep = last.find_last_of("/\\");
            // The separator is kept: "C:\x\y.bin" gives "C:\x\". A bare file name has no folder
            // and leaves the result empty.
            if (sep != std::string::npos) folder = last.substr(0, sep + 1);
        }
    }
    return folder;
}

CBackupJob::CBackupJob() { Reset(); }

// Clearing the log name matters, because SetFile derives a new one only while that field is empty.
void CBackupJob::Reset() {
    m_kind = 1;
    m_record.size = sizeof(BackupJob);
    m_record.writeAll = 0;
    m_record.downloadFlash = 0;
    m_record.backupFile[0] = '\0';
    m_record.logFile[0] = '\0';
}

void CBackupJob::SetFile(const std::string& path) {
    CopyField(m_record.backupFile, path);
    // The log name is derived from the stored file name, which may have been cut, so both match. A
    // log name already set is kept, even when SetFile is called again with another path.
    if (m_record.logFile[0] == '\0') CopyField(m_record.logFile, LogFileFor(FieldText(m_record.backupFile)));
}

void CBackupJob::SetNodeAddress(const std::string& address) { CopyField(m_record.nodeAddress, address); }

// The two communities come from the settings passed in, the node user and password from the stored
// profile; a missing profile entry gives an empty field.
void CBackupJob::SetLogins(const AppSettings& settings) {
    CopyField(m_record.readCommunity, settings.readCommunity);
    CopyField(m_record.writeCommunity, settings.writeCommunity);
    CopyField(m_record.nodeUser, reg::GetProfileString(kOptions, "NodeUser", ""));
    CopyField(m_record.nodePassword, reg::GetProfileString(kOptions, "NodePassword", ""));
}

// Picks the lowest style bit set, so a code with both 0x40 and 0x100 gives 0x40. A message without
// a style bit gets 0x80, the warning with only an OK button.
unsigned BoxStyleOf(uint32_t code) {
    for (unsigned bit : {0x20u, 0x40u, 0x80u, 0x100u, 0x200u})
        if ((code & bit) != 0) return bit;
    return 0x80u;
}

CBackupProgressDlg::CBackupProgressDlg(const CBackupJob& job, QWidget* parent)
    : QDialog(parent), m_job(job), m_self(this) {
    setProperty("dialogId", 167);
    setWindowTitle("SYSTEM BACKUP");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_first = new QLabel("In progress....", this);
    m_first->setProperty("controlId", 1182);
    m_progress = new QProgressBar(this);
    m_progress->setProperty("controlId", 1245);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_top = new QLabel("Top", this);
    m_top->setProperty("controlId", 1324);
    m_bottom = new QLabel("Bottom", this);
    m_bottom->setProperty("controlId", 1325);
    m_cancelButton = new QPushButton("Cancel", this);
    m_cancelButton->setProperty("controlId", 2);
    // Keeps Enter from pressing Cancel while a job runs.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &CBackupProgressDlg::reject);
    layout->addWidget(m_first);
    layout->addWidget(m_progress);
    layout->addWidget(m_top);
    layout->addWidget(m_bottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);
    // Ends or continues the chain of updates. If something came in during the pause it is shown
    // and the timer starts again; otherwise m_updateQueued is cleared and the next report has to
    // post. Test and clearing share one lock, so no report can slip in between and be left
    // waiting.
    connect(m_refresh, &QTimer::timeout, this, [this] {
        bool more = false;
        {
            std::lock_guard lock(m_textLock);
            more = m_textsPending || m_valuePending >= 0;
            if (!more) m_updateQueued = false;
        }
        if (more) ShowPending();
    });
}

CBackupProgressDlg::~CBackupProgressDlg() {
    // The worker may be leaving OnStatus after the final record.
    std::lock_guard lock(m_textLock);
}

void CBackupProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get more than one show event, for instance after being hidden, but the job must
    // start just once.
    if (m_startRequested) return;
    m_startRequested = true;
    setWindowTitle(IsBackup() ? "System Backup" : "System Restore");
    m_first->setText(IsBackup() ? "Backing Up MIB" : "Restoring MIB");
    // Started from the event loop so that exec() is running when reports arrive.
    QMetaObject::invokeMethod(this, [this] { StartJob(); }, Qt::QueuedConnection);
}

// The record carries the address of this dialog as user data, which StatusCallback turns back into
// the object. It is set before the library is called, since reports may begin before that call
// returns.
void CBackupProgressDlg::StartJob() {
    BackupJob* record = m_job.GetRecord();
    record->callback = &CBackupProgressDlg::StatusCallback;
    record->userData = reinterpret_cast<intptr_t>(this);
    auto seams = CurrentSeams();
    int started = 0;
    if (IsBackup()) started = seams.backup ? seams.backup(record) : BackupZentrel(record);
    else started = seams.restore ? seams.restore(record) : RestoreZentrel(record);
    m_started = started != 0;
    if (m_started) return;
    // A job that did not start sends no final report, so the dialog closes itself. m_closing is
    // set first, so that anything still pending is dropped.
    ShowBox(this, IsBackup() ? bkr::kBackupNotStarted : bkr::kRestoreNotStarted, 0x80);
    m_closing = true;
    done(QDialog::Rejected);
}

int CBackupProgressDlg::StatusCallback(const StatusRecord* record, intptr_t userData) {
    auto* dialog = reinterpret_cast<CBackupProgressDlg*>(userData);
    // A call without a record or dialog is answered with OK, so it does not read as a cancel.
    if (record == nullptr || dialog == nullptr) return ZT_IDOK;
    return dialog->OnStatus(*record);
}

// Handles one report, whose code may combine texts, progress, a message and the end. The return
// value is what the library hears: the user's answer to a box, or cancel from the moment the job
// was cancelled. On a worker thread, widgets are reached only through the dispatcher.
int CBackupProgressDlg::OnStatus(const StatusRecord& record) {
    const uint32_t code = record.code;
    QPointer<CBackupProgressDlg> self;
    bool post = false;
    {
        std::lock_guard lock(m_textLock);
        // The lambdas below hold this weak pointer instead of the dialog, so a call still queued
        // when the dialog is gone does nothing.
        self = m_self;
        if ((code & ZT_SR_TEXTS) != 0) {
            m_title = FieldText(record.title);
            m_text = FieldText(record.text);
            m_detail = FieldText(record.detail);
            m_textsPending = true;
        }
        // Clamping turns 130 into 100 and also keeps -1 free, which marks that no value is
        // pending.
        if ((code & ZT_SR_PROGRESS) != 0) m_valuePending = std::clamp<int>(record.value, 0, 100);
        // The bar's value and the texts are the newest ones when shown, so a
        // report that comes while one is still queued only replaces it: the
        // worker never waits for the GUI thread, and a busy GUI thread is not
        // handed a backlog.
        if ((m_textsPending || m_valuePending >= 0) && !m_updateQueued && !UiDispatcher::OnGuiThread()) {
            m_updateQueued = true;
            post = true;
        }
    }
    // A worker's report is queued, while one on the GUI thread is shown at once and needs no queue
    // entry.
    if (post) {
        UiDispatcher::Post([self] {
            if (self) self->ShowPending();
        });
    } else if (UiDispatcher::OnGuiThread()) {
        ApplyPending();
    }
    int answer = ZT_IDOK;
    // After a cancel no more boxes are shown. The lock must not be held here: the GUI thread takes
    // it in ApplyPending while this thread waits, and both would hang. The reference to the local
    // answer holds because Run returns only after the box is closed.
    if (!m_cancelled.load() && (code & ZT_SR_MESSAGE) != 0) {
        // The box comes over the texts reported before it; the library waits
        // for its answer.
        const std::string message = FieldText(record.message);
        const unsigned style = BoxStyleOf(code);
        UiDispatcher::Run([self, message, style, &answer] {
            if (!self) return;
            self->ApplyPending();
            answer = ShowBox(self, message, style);
        });
    }
    // The flag is read again because a cancel may have come while the box was open; it then
    // outweighs the button pressed.
    const int result = m_cancelled.load() ? ZT_IDCANCEL : answer;
    if ((code & ZT_SR_FINISHED) != 0) {
        // The dialog may go as soon as this is posted: nothing of it is
        // touched after the lock (which its destructor takes) is released.
        const int outcome = record.parameter;
        std::lock_guard lock(m_textLock);
        m_finished = true;
        UiDispatcher::Post([self, outcome] {
            if (self) self->OnFinished(outcome);
        });
    }
    return result;
}

// m_updateQueued stays true while the timer runs, so reports in that time only replace the stored
// values and post nothing.
void CBackupProgressDlg::ShowPending() {
    ApplyPending();
    // The next update waits a moment: a job that reports every few hundred
    // microseconds wakes this thread only that often, not once a report.
    if (!m_closing) m_refresh->start();
}

void CBackupProgressDlg::ApplyPending() {
    if (m_closing) {
        // The end was shown: a report after it is dropped, and nothing is
        // left queued to bring it back every kRefreshMs.
        m_refresh->stop();
        std::lock_guard lock(m_textLock);
        m_valuePending = -1;
        m_textsPending = false;
        m_updateQueued = false;
        return;
    }
    int value = -1;
    bool texts = false;
    QString title, text, detail;
    {
        // Swapping takes the pending state and resets it in one step. The widgets are set after
        // the lock is released, so the worker is not held up by drawing.
        std::lock_guard lock(m_textLock);
        std::swap(value, m_valuePending);
        std::swap(texts, m_textsPending);
        if (texts) {
            title = FromUtf8(m_title);
            text = FromUtf8(m_text);
            detail = FromUtf8(m_detail);
        }
    }
    if (value >= 0) m_progress->setValue(value);
    if (!texts) return;
    m_first->setText(title);
    m_top->setText(text);
    m_bottom->setText(detail);
}

// Shows the last texts and value before anything else, so they stand behind a failure box. The
// dialog ends as Accepted even for a failed job; the real result is in m_outcome.
void CBackupProgressDlg::OnFinished(int outcome) {
    m_outcome = outcome;
    ApplyPending();
    // A failed job is said so before the dialog goes; a cancelled one was asked for.
    if (outcome == ZTBCKRST_RESULT_FAILED && !m_cancelled.load()) {
        std::string text = IsBackup() ? bkr::kBackupFailed : bkr::kRestoreFailed;
        // The log file's path is appended to the failure text, so the user knows where to look.
        text += FieldText(m_job.Record().logFile);
        ShowBox(this, text, 0x80);
    }
    m_closing = true;
    ApplyPending();  // drops what came during the box, stops the refresh
    done(QDialog::Accepted);
}

// Escape and the Cancel button both lead here. While the job runs this only sets the flag, which
// the library learns from the answer to its next report.
void CBackupProgressDlg::reject() {
    // The dialog stays until the library reports the end.
    if (m_closing) {
        QDialog::reject();
        return;
    }
    m_cancelled = true;
    m_cancelButton->setEnabled(false);
}

// Closing the window counts as a cancel as well, but the window stays, since the library still
// holds its address for reports.
void CBackupProgressDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    m_cancelled = true;
    event->ignore();
}

CRestoreOptionsDlg::CRestoreOptionsDlg(QWidget* parent) : QDialog(parent) {
    setProperty("dialogId", 2047);
    setWindowTitle("Restore Options");
    auto* layout = new QVBoxLayout(this);
    // The group is exclusive, so with the full restore checked below, exactly one choice is set at
    // any time.
    auto* group = new QButtonGroup(this);
    auto radio = [&](int id, const char* caption) {
        auto* button = new QRadioButton(caption, this);
        button->setProperty("controlId", id);
        group->addButton(button, id);
        layout->addWidget(button);
        return button;
    };
    m_full = radio(bkr::kFullRestore, "Full restore.");
    m_equipment = radio(bkr::kEquipmentOnly, "Restore equipment only.");
    m_connections = radio(bkr::kConnectionsOnly, "Restore connections only.");
    m_full->setChecked(true);
    auto* ok = new QPushButton("OK", this);
    ok->setProperty("controlId", 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setProperty("controlId", 2);
    connect(ok, &QPushButton::clicked, this, &CRestoreOptionsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CRestoreOptionsDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    pages::SetTemplateMinimum(this, 0, 0);
}

// Gives null for an unknown id; accept asks only for the three known ones and can use the result
// directly.
QRadioButton* CRestoreOptionsDlg::Radio(int id) const {
    switch (id) {
        case bkr::kFullRestore: return m_full;
        case bkr::kEquipmentOnly: return m_equipment;
        case bkr::kConnectionsOnly: return m_connections;
        default: return nullptr;
    }
}

// The choice is taken over only on OK, so cancelling leaves m_choice as it was.
void CRestoreOptionsDlg::accept() {
    for (int id : {bkr::kFullRestore, bkr::kEquipmentOnly, bkr::kConnectionsOnly})
        if (Radio(id)->isChecked()) m_choice = id;
    QDialog::accept();
}

void RunBackupCommand(QWidget* parent, const AppSettings& settings) { RunCommand(parent, settings, false); }
void RunRestoreCommand(QWidget* parent, const AppSettings& settings) { RunCommand(parent, settings, true); }

}  // namespace k71q::shell
