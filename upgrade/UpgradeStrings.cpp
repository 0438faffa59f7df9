/*
 * Looks up the engine's texts by number and fills in their placeholders. EngineString finds a text
 * by binary search in a constant table, FormatText puts ready-made strings where the placeholders
 * stand, and FormatId chains the two. An id without a row gives an empty string rather than an
 * error, and that passes through FormatId unchanged. No state is kept between calls, so the
 * functions can be called in any order; the look-up depends on the table staying in ascending
 * order.
 */
#include "upgrade/UpgradeStrings.h"

#include <algorithm>
#include <iterator>

namespace zt {

namespace {

// One row of the table. Other code refers to a text by its number alone, as TUpgradeError does, so
// renumbering a row means changing its users too.
struct Entry {
    unsigned id;
    // Must not be null, because EngineString builds a std::string from it. Its placeholders are
    // filled from left to right, so a rewording that swaps two of them also swaps the values
    // shown.
    const char* text;
};

// Sorted by id.
const Entry kTable[] = {
    {10001, "SNMP Failed to Commit MIB Data"},
    {10002, "Unable to lock Standby MCP on this attempt.  Please Retry."},
    {10003, "Unable to unlock Standby MCP on this attempt.  Please Retry."},
    {10004, "Unable to detect Enabled State on this attempt.  Please Retry."},
    {10005, "Unable to start an SNMP session on this attempt.  Please Retry."},
    {10006, "Unable to lock Active MCP on this attempt.  Please Retry."},
    {10007, "Telnet session failed."},
    {10008, "FTP operation failed."},
    {10009, "Reboot operation failed."},
    {10014, "Failed to create \"mcp:\" device on the NMP.  The error may be due to the device already existing.  "
            "This device must be removed before the upgrade can continue.  Please Retry."},
    {10017, "SNMP wait for enable state has failed.\r\nRetry to wait for operation to complete."},
    {10019, "Default exception handler caught unspecified error."},
    {10020, "Unable to detect MCP Side Switch on this attempt.  Please Retry."},
    {10021, "The MCP switch has timed out.  Do you want to continue waiting for the switch?"},
    {10023, "The Zentrel has an invalid configuration.  An upgrade cannot be performed."},
    {10027, "MIB sync has not completed.  Would you like to continue to wait?  Press No to retry entire sync "
            "operation again."},
    {10028, "User has canceled upgrade."},
    {10029, "Unable to logon to the Standby MCP.  There may be a telnet session open on the NMP or one of the "
            "MCPs.  The upgrade cannot complete until this error is fixed."},
    {10030, "FTPConnect to %s failed."},
    {10031, "FTPSetWorkingDir=%s failed."},
    {10032, "FTP file copy failed.  This error is unrecoverable."},
    {10033, "File list is invalid.  This error is unrecoverable."},
    {10034, "Copy Failed: "},
    {10035, "FTPSendFile failed LastError=%d, from=%s, to=%s"},
    {10037, "FTP of files failed.  The upgrade cannot continue."},
    {10038, "Unable to verify FTP."},
    {10039, "The slot number of the MCP being upgraded could not be determined.  This error can be caused by "
            "changing the card admin states with an external application during an upgrade."},
    {10041, "Unable to logon to the Active MCP.  There may be a telnet session open on the NMP or the MCP.  The "
            "upgrade cannot complete until this error is fixed."},
    {10042, "MCP is not properly running.  It is recomended that you check the MCP before you allow it to upgrade "
            "the rest of the Zentrel.\r\n\r\nDo you want to continue with the upgrade?"},
    {10043, "Error setting Flash file reclamation priority"},
    {11000, "Start Ferrowind Zentrel Upgrade on %s"},
    {11001, "Zentrel Upgrade Complete"},
    {11002, "Upgrading Zentrel: %s"},
    {12001, "Ferrowind Zentrel Upgrade Complete on %s"},
    {12002, "Ferrowind Zentrel Upgrade Failed on %s"},
    {12004, "SNMP Lock redundant MCP"},
    {12005, "SNMP UnLock redundant MCP."},
    {12006, "SNMP wait for Enable State."},
    {12007, "User has chosen to Cancel after last error."},
    {12008, "User has chosen to Retry last operation."},
    {12009, "Start SNMP Session"},
    {12010, "Verify Zentrel Configuration"},
    {12012, "Upgrade is occuring on MCP in slot %i"},
    {12013, "Rebooting is occuring on MCP in slot %i"},
    {12101, "Upgrade Info"},
    {12103, "Zentrel Information"},
    {12104, "Commit and Sync MIB"},
    {12106, "Create upload device on NMP"},
    {12107, "Send files to MCP"},
    {12108, "Verify that FTP worked and rename temp files."},
    {12109, "Reboot MCP"},
    {12201, "Upgrade File     : %s"},
    {12202, "MIB Version      : %s"},
    {12203, "Timeout Values   :"},
    {12204, "MCP Lock               : %i seconds"},
    {12205, "MCP Unlock and MIB sync: %i seconds"},
    {12206, "MCP Reboot             : %i seconds"},
    {12207, "MIB Commit             : %i seconds"},
    {12208, "MCP Switch             : %i seconds"},
    {12209, "Rlogin Session Timeout : %i seconds"},
    {12210, "File FTP               : %i seconds"},
    {12211, "File Rename            : %i seconds"},
    {12212, "MIB Commit took %i seconds."},
    {12213, "MIB Sync took %i seconds."},
    {12214, "NMP attrLibPrintAll"},
    {12215, "MCP-A attrLibPrintAll"},
    {12216, "MCP-RED attrLibPrintAll"},
    {12217, "Zentrel IP     : %s"},
    {12218, "Software Version : %s"},
    {12219, "Backplane Prom"},
    {13201, "Checking Zentrel Configuration"},
    {13202, "Commit and Sync MIB"},
    {13203, "Setting up FTP drive device"},
    {13204, "Copy Files"},
    {13205, "Rebooting MCP"},
    {13207, "Verify FTP Success"},
    {13208, "Rename Temp Files"},
    {13401, "Scan for MCPs..."},
    {13402, "Checking for MCP Synchronization Flag..."},
    {13403, "Getting version info for NMP and MCPs..."},
    {13404, "Commit MIB..."},
    {13405, "Lock standby MCP..."},
    {13406, "Unlock standby MCP..."},
    {13407, "MIB sync,  this may take some time..."},
    {13408, "Connecting ..."},
    {13411, "Store slot id of currently active MCP"},
    {13413, "Scanning Trunk Cards..."},
    {13414, "Creating device on NMP for uploading."},
    {13415, "Checking telnet..."},
    {13416, "Disabling SNMP during FTP"},
    {13417, "Connection to FTP..."},
    {13418, "Lock Active MCP"},
    {13419, "Issuing Reboot to MCP"},
    {13420, "Wait %i seconds for MCP to reboot"},
    {13421, "Unlock Redundant MCP"},
    {13425, "Rename temp files..."},
    {13426, "Logout of Active MCP..."},
    {13427, "Rename OS files..."},
    {13428, "Rename Bin files..."},
    {13429, "Validating MCP Operation"},
    {13601, "MCP synchronization is off.  To safely do an upgrade this must be on.  Please make this change and "
            "try again."},
    {13602, "The Zentrel is configured with a single MCP.  Do you want to continue with the upgrade?"},
    {13603, "The Zentrel is configured with two MCPs but only one is installed.  Do you want to continue with the "
            "upgrade?"},
    {13604, "The Zentrel is configured with two MCPs but one is disabled.  The upgrade cannot be run in this "
            "state.  Please fix the problem and try the upgrade again."},
    {13605, "An invalid MCP configuraion was found.  Please fix the error and try the upgrade again."},
    {13606, "The Zentrel failed to respond to requests for the MCP configuration.  Please fix this error and try "
            "again."},
    {13607, "One of the trunk cards is locked.  These cards should be unlocked while performing an upgrade.  "
            "Please unlock the card before you continue."},
    {13608, "The MCP Configuration has changed.  It may not be possible to complete the upgrade. The Upgrader "
            "will attempt to correct this problem.  Do you want to continue?"},
    {13609, "FTP of files failed.  The upgrade cannot continue."},
    {13801, "Delete existing net device."},
    {13802, "Create a new net device."},
    {13803, "Telnet           : OK"},
    {13804, "Telnet           : Failed."},
    {13805, "Prepared file to be copied."},
    {13806, "Ftp connection established"},
    {13807, "Disconnected from FTP Session"},
    {13808, "Reconnected to FTP Session"},
    {13809, "Completed file transfer."},
    {13811, "Enable SNMP"},
    {13812, "Disable SNMP"},
    {13813, "Starting Reboot Process"},
    {13814, "Completed Reboot Process"},
    {13815, "SNMP UnLock redundant MCP"},
    {13816, "Waiting for Enable State on redundant MCP."},
    {13817, "Waiting for MCP Switch"},
    {13819, "Renamed: %s to %s"},
    {13820, "Working Directory: %s"},
    {13821, "Copy Started: "},
    {13823, "Validating MCP"},
    {15003, "Zarnow Defaults"},
    {15004, "Zentrel Overide options"},
    {15014, "Local Time zone  :(%d)%s"},
    {15015, "Zentrel Time zone            :(%d)"},
    {15016, "SNMP timed out occured during the scanning of the MCP configuration.  Select Retry to continue "
            "scanning, Cancel to Abort"},
};

}  // namespace

// Returns a copy that the caller may change freely. A blank text is the only sign that an id has
// no row, so a new id needs its row added along with the code that uses it.
std::string EngineString(unsigned id) {
    // Finds the first row whose id is not below the one asked for. A row inserted out of order
    // still compiles, but the search may then miss it or its neighbours; of two rows with the same
    // id, the first wins.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                     [](const Entry& e, unsigned v) { return e.id < v; });
    // The end test has to come first, since an id above the last row leaves nothing to
    // dereference. An id in a gap needs the second test: 10010 stops at the row for 10014, the ids
    // differ, and the result is empty.
    if (it == std::end(kTable) || it->id != id) return {};
    return it->text;
}

// Unlike printf, it does no conversion: %s, %i and %d alike take the next string, and a form with
// a width such as %5d is copied as it stands. Callers turn numbers into text first, in the unit
// the text names: a time-out of 240000 ms has to arrive as "240" where the text says seconds.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // The length test keeps a % at the very end from reading past the format. Once the
        // arguments run out, later placeholders stay visible: "Renamed: %s to %s" with {"a"} gives
        // "Renamed: a to %s".
        if (format[i] == '%' && i + 1 < format.size() && arg != args.end() &&
            (format[i + 1] == 's' || format[i + 1] == 'i' || format[i + 1] == 'd')) {
            // The argument goes straight to the output and is not scanned again, so a "%s" inside
            // a file name stays as it is and uses up no argument.
            out += *arg++;
            // Steps over the letter; the loop's own increment then steps over the other of the two
            // characters.
            ++i;
            continue;
        }
        // A doubled % is no escape here: "50%%" keeps both signs, and in "%%s" the second one
        // still starts a placeholder.
        out += format[i];
    }
    // Arguments left over at this point are dropped without notice.
    return out;
}

// For example, 12012 with {"7"} gives "Upgrade is occuring on MCP in slot 7". With an unknown id
// the arguments are lost as well, because an empty format has no place for them.
std::string FormatId(unsigned id, std::initializer_list<std::string> args) {
    return FormatText(EngineString(id), args);
}

}  // namespace zt
