/*
 * Supplies the backup and restore texts by number and fills in their placeholders. One lookup
 * serves both direct callers and the shared log, which gets it as a function pointer, so an id has
 * the same text on either route. Lookup and formatting are separate steps: nothing checks the
 * arguments against the text, so a caller must pass its numbers in the order in which the text's
 * %d conversions stand.
 */
#include "backup/BackupStrings.h"

#include <charconv>
#include <initializer_list>

#include "upgrade/common/LogFile.h"

namespace zt::bck {

// The case numbers must agree with StringId in the header. An id without a text, such as 3 or 22,
// gives an empty string, not an error.
std::string BckString(unsigned id) {
    switch (id) {
    case 1: return "Performing Backup for Zentrel: %s";
    case 2: return "Starting System Backup on: %s";
    case 4: return "Backing up System Table";
    case 5: return "Backing up Shelf Table";
    case 6: return "Backing up Card Table";
    case 7: return "Backing up Port Table";
    case 8: return "Backing up Virtual Channel Table";
    case 9: return "Backing up Connection Table";
    case 10: return "Backing up Protection Group Table";
    case 11: return "Backing up Collection Table";
    case 12: return "Backing up Performance Monitoring Table";
    case 13: return "Backing up Environmental Alarm Table";
    case 14: return "Backing up Trap Table";
    case 15: return "Backing up IBM Table";
    case 16: return "Error %d in reading from MIB";
    case 17: return "Unable to allocate SNMP memory";
    case 18: return "Unable to open backup file";
    case 19: return "Backup Complete";
    case 20: return "Performing Restore for Zentrel: %s";
    case 21: return "Starting System Restore on: %s";
    case 23: return "Invalid header found in backup file";
    case 24: return "Version mismatch detected";
    case 25:
        // Takes four numbers, the file's version pair and then the selected system's: 3, 5, 4, 12
        // reads as "version 3.05" and "version 4.12".
        return "The specified backup file is from a version %d.%02d Zentrel system.  The information in this file "
               "may be incompatible with the selected version %d.%02d Zentrel system.  Would you like to continue "
               "with the restore?";
    case 26: return "Card count mismatch detected";
    case 27:
        return "The specified backup file is from a Zentrel system with %d cards installed.  The information in "
               "this file may be incompatible with the selected Zentrel system with %d cards.  Would you like to "
               "continue with the restore?";
    case 28: return "Invalid object identifier found in backup file";
    case 29: return "Invalid object data found in backup file";
    case 30: return "Error %d in writing to MIB";
    case 31: return "Restore Complete";
    case 32: return "Backup file version incompatible with target Zentrel";
    case 33:
        return "The specified backup file is from a version %d.%02d Zentrel system, which is incompatible with the "
               "selected version %d.%02d Zentrel system.";
    case 34: return "Error in writing to backup file";
    case 35: return "Unable to commit the MIB on the Zentrel system";
    case 36: return "Unable to connect to the Zentrel system over the dial-up link";
    case 37: return "Unable to read the in-band management connection; connections were not cleared";
    case 38: return "Unable to connect to the Zentrel system: %s";
    case 39: return "The Zentrel system does not answer: %s";
    default: return {};
    }
}

// One pass from left to right, each %d taking the next number. Missing numbers print as 0, surplus
// ones are ignored, and every %s gets the same text. That text is not scanned again, so a percent
// sign inside it stays as it is.
std::string FormatText(const std::string& format, std::initializer_list<long long> numbers, const std::string& text) {
    std::string out;
    auto next = numbers.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign that ends the format starts no conversion and is copied like any other
        // character.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        size_t j = i + 1;
        bool zeroPad = false;
        int width = 0;
        if (format[j] == '0') zeroPad = true, ++j;
        while (j < format.size() && format[j] >= '1' && format[j] <= '9') width = width * 10 + (format[j++] - '0');
        // A conversion cut off by the end of the format, such as "%02", is dropped.
        if (j >= format.size()) break;
        const char conv = format[j];
        if (conv == 'd') {
            long long v = next != numbers.end() ? *next++ : 0;
            // Room for any 64-bit value, at most 20 characters with its sign. to_chars writes no
            // terminator, so the string is built from the end it returns.
            char buffer[24];
            auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            std::string digits(buffer, r.ptr);
            bool negative = !digits.empty() && digits[0] == '-';
            // The sign comes off before zero padding and goes back in front afterwards: -5 under
            // %03d becomes "05", then "-05".
            if (negative) digits.erase(0, 1);
            while (static_cast<int>(digits.size()) + (negative ? 1 : 0) < width)
                digits.insert(digits.begin(), zeroPad ? '0' : ' ');
            if (negative) digits.insert(digits.begin(), '-');
            out += digits;
        } else if (conv == 's') {
            out += text;
        } else if (conv == '%') {
            out.push_back('%');
        } else {
            // An unknown conversion is copied whole, from its percent sign on, and uses up no
            // number.
            out.append(format, i, j - i + 1);
        }
        // Leaves i on the conversion character; the loop's own increment then steps past it.
        i = j;
    }
    return out;
}

namespace {
std::string Loader(unsigned id) { return BckString(id); }
}  // namespace

void InstallBackupStrings() { SetStringLoader(&Loader); }

}  // namespace zt::bck
