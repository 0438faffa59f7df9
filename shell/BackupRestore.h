#pragma once
// The terminal's Backup and Restore commands: the job record it hands to
// ZTBckRst, the progress dialog that answers the library's reports, the
// Restore Options dialog, and the seams through which tests answer the file
// dialog and the boxes.
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ZTBckRst.h"
#include "shell/Settings.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace k71q::shell {

namespace bkr {
inline constexpr const char* kBoxCaption = "Zentrel Backup / Restore";
inline constexpr const char* kFileFilter = "Zentrel Backup(*.ztb)|*.ztb|All Files (*.*)|*.*||";
inline constexpr const char* kDefaultExtension = ".ztb";
inline constexpr const char* kBackupPrompt = "Backup Zentrel System Configuration to file.";
inline constexpr const char* kUpgradeKey = "SOFTWARE\\Ferrowind\\Upgrade";
// Shown when the library could not start its job or reports a failed one.
inline constexpr const char* kBackupNotStarted = "The backup could not be started.";
inline constexpr const char* kRestoreNotStarted = "The restore could not be started.";
inline constexpr const char* kBackupFailed = "The backup did not complete. Its log is in ";
inline constexpr const char* kRestoreFailed = "The restore did not complete. Its log is in ";
inline constexpr int kFullRestore = 1326;
inline constexpr int kEquipmentOnly = 1327;
inline constexpr int kConnectionsOnly = 1328;
}  // namespace bkr

// Path of the job's log: the extension of the file's last component replaced
// by ".log" (appended when that component has none).
std::string LogFileFor(const std::string& backupFile);
// Starting folder of the file dialogs: "LogPath" of the upgrade key, else the
// folder of its "LastUpgradeFile"; empty when neither is set.
std::string DefaultBackupFolder();

// The terminal's holder of the library's record.
class CBackupJob {
public:
    CBackupJob();
    virtual ~CBackupJob() = default;
    CBackupJob(const CBackupJob&) = default;
    CBackupJob& operator=(const CBackupJob&) = default;

    void Reset();
    void SetFile(const std::string& path);
    void SetNodeAddress(const std::string& address);
    // Communities and node login from the settings (empty: the library's defaults).
    void SetLogins(const AppSettings& settings);
    BackupJob* GetRecord() { return &m_record; }
    const BackupJob& Record() const { return m_record; }

    int m_kind = 1;  // 1 backup, 0 restore

private:
    BackupJob m_record{};
};

// What tests replace. Every member left empty uses the real thing.
struct BackupRestoreSeams {
    // The Save As (open == false) or Open dialog; nullopt on Cancel.
    std::function<std::optional<std::string>(QWidget* parent, bool open, const std::string& startFolder)> fileDialog;
    // A box captioned kBoxCaption; style is the chosen bit (0x20 .. 0x200); returns the button code.
    std::function<int(const std::string& text, const std::string& caption, unsigned style)> messageBox;
    std::function<int(BackupJob*)> backup;   // BackupZentrel
    std::function<int(BackupJob*)> restore;  // RestoreZentrel
    std::function<void()> fullRefresh;       // node::RequestFullRefresh
};
void SetBackupRestoreSeams(BackupRestoreSeams seams);

// The style bit that a record's code asks for (0x80 when it names none).
unsigned BoxStyleOf(uint32_t code);

class CBackupProgressDlg : public QDialog {
    Q_OBJECT
public:
    CBackupProgressDlg(const CBackupJob& job, QWidget* parent = nullptr);
    ~CBackupProgressDlg() override;

    // The library's callback, on its worker thread.
    static int StatusCallback(const StatusRecord* record, intptr_t userData);
    int OnStatus(const StatusRecord& record);

    // How the job ended: the final record's parameter, -1 before it (or when
    // no job was started).
    int Outcome() const { return m_outcome; }
    bool Started() const { return m_started; }
    bool Cancelled() const { return m_cancelled.load(); }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* FirstLine() const { return m_first; }
    QLabel* TopLine() const { return m_top; }
    QLabel* BottomLine() const { return m_bottom; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    // Holds the next update back after one is shown.
    const QTimer* RefreshTimer() const { return m_refresh; }

public slots:
    void reject() override;  // OnCancel

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StartJob();
    // On the GUI thread: the newest value and texts not yet shown; ShowPending
    // then holds further updates back for kRefreshMs.
    void ShowPending();
    void ApplyPending();
    static constexpr int kRefreshMs = 40;
    void OnFinished(int outcome);
    bool IsBackup() const { return m_job.m_kind != 0; }

    CBackupJob m_job;
    QProgressBar* m_progress = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_top = nullptr;
    QLabel* m_bottom = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_refresh = nullptr;
    std::mutex m_textLock;
    // Under m_textLock: the newest reports and whether an update is queued.
    std::string m_title, m_text, m_detail;
    bool m_textsPending = false;
    int m_valuePending = -1;
    bool m_updateQueued = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    QPointer<CBackupProgressDlg> m_self;
    bool m_startRequested = false;
    bool m_started = false;
    bool m_closing = false;
    int m_outcome = -1;
};

class CRestoreOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRestoreOptionsDlg(QWidget* parent = nullptr);
    QRadioButton* Radio(int id) const;
    int m_choice = -1;

public slots:
    void accept() override;  // OnOK

private:
    QRadioButton* m_full = nullptr;
    QRadioButton* m_equipment = nullptr;
    QRadioButton* m_connections = nullptr;
};

// CPelmApp::OnBackup and CPelmApp::OnRestore.
void RunBackupCommand(QWidget* parent, const AppSettings& settings);
void RunRestoreCommand(QWidget* parent, const AppSettings& settings);

}  // namespace k71q::shell
