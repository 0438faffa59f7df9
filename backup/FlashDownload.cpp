// The backup's copy of the active MCP card's flash folders.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <vector>

#include "backup/BackupJob.h"
#include "backup/BackupStrings.h"
#include "backup/FTPEx.h"
#include "platform/ftp/FtpClient.h"
#include "upgrade/common/TelnetEx.h"

namespace zt::bck {
namespace {

// mkdir -p, private to this user.
bool MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        if ((path[i] == '/' || i + 1 == path.size()) && partial != "/") {
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name from the node's listing stays inside its folder.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// A flash file may have grown a little since it was listed; nothing on a
// node's flash comes near the ceiling.
constexpr uint64_t kListedSizeMargin = 1u << 20;
constexpr uint64_t kMaxFlashFile = 64u << 20;

uint64_t DownloadLimit(const std::string& listedSize) {
    uint64_t size = 0;
    const auto [end, ec] = std::from_chars(listedSize.data(), listedSize.data() + listedSize.size(), size);
    if (ec != std::errc{} || end != listedSize.data() + listedSize.size() || size > kMaxFlashFile)
        return kMaxFlashFile;
    return std::min(size + kListedSizeMargin, kMaxFlashFile);
}

struct FtpFailure {
    int code;
};
struct TelnetFailure {
    int code;
};

}  // namespace

bool TBackupJob::DownloadFlash(std::string& error) {
    const std::string host = Address();
    TTelnetEx telnet(host, NodeUser(), NodePassword(), log_.get());
    telnet.SetClock(clock_);
    telnet.SetCommunities(ReadCommunity(), WriteCommunity());
    TFTPEx ftp(host, NodeUser(), NodePassword(), 600000, 2, log_.get());

    const int slot = TTelnetEx::sm_fnGetActiveMCPSlot(host, clock_, ReadCommunity(), WriteCommunity());
    const std::string base = FlashBaseFolder(ZT_FIELD(*job_, backupFile));
    static const char* const kFolders[] = {"os", "bin", "db"};
    static const char* const kStatus[] = {"Getting OS File List", "Getting Bin File List", "Getting DB File List"};
    bool ok = true;
    try {
        if (slot != 5 && slot != 6) throw TelnetFailure {kTelnetActiveMcpLoginFailed};
        for (const char* d : kFolders)
            if (!MakeFolders(base + d)) throw std::string("Backup Download Error");
        if (int e = ftp.m_fnConnect(); e != kFtpSuccess) throw FtpFailure {e};
        if (int e = telnet.m_fnConnect(); e != kTelnetSuccess) throw TelnetFailure {e};

        std::vector<std::string> lists[3], sizes[3];
        size_t total = 0;
        for (int i = 0; i < 3; ++i) {
            notifier_->Status(kStatus[i], TStatusNotifier::kLevelPlain);
            std::vector<std::string> middle;
            if (int e = telnet.m_fnListFlashDir(kCardActiveMcp, 0, slot, kFolders[i], lists[i], sizes[i], middle, nullptr);
                e != kTelnetSuccess)
                throw TelnetFailure {e};
            total += lists[i].size();
        }
        std::string out;
        telnet.m_fnDeleteUploadDevice(out);
        if (int e = telnet.m_fnCreateUploadDevice(out); e != kTelnetSuccess) throw TelnetFailure {e};
        telnet.m_fnLogoutTo(0, 0, 0, out);

        size_t fetched = 0;
        for (int i = 0; i < 3; ++i) {
            for (const char* dir : {"FLASH_FS:", "upgrade:", "/", kFolders[i]})
                if (int e = ftp.m_fnSetWorkingDir(dir); e != kFtpSuccess) throw FtpFailure {e};
            for (size_t k = 0; k < lists[i].size(); ++k) {
                const std::string& name = lists[i][k];
                if (!IsPlainName(name)) {
                    log_->Log("Refused file name from the node's listing", TUpgradeLog::kError);
                    throw std::string("Backup Download Error");
                }
                ++fetched;
                notifier_->Progress(std::string(kFolders[i]) + "/" + name, static_cast<int>(fetched * 100 / total));
                const k71q::ftp::ScopedReceiveLimit limit(DownloadLimit(k < sizes[i].size() ? sizes[i][k] : ""));
                if (int e = ftp.m_fnGetFile(name, base + kFolders[i] + "/" + name); e != kFtpSuccess)
                    throw FtpFailure {e};
            }
        }
    } catch (const FtpFailure& f) {
        error = TFTPEx::GetErrorText(f.code);
        ok = false;
    } catch (const TelnetFailure& f) {
        error = TTelnetEx::sm_fnGetErrorText(f.code);
        ok = false;
    } catch (const std::string& text) {
        error = text;
        ok = false;
    } catch (...) {
        error = "Backup Download Error";
        ok = false;
    }
    ftp.m_fnDisconnect();
    telnet.m_fnDisconnect();
    return ok;
}

}  // namespace zt::bck
