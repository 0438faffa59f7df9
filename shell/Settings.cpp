/*
 * Moves the terminal's options and remembered addresses between the profile and memory, and turns
 * a window placement into text and back. UseTerminalProfile sets the profile key, so it belongs
 * before the loads and writes. Options are copied out by OptionsFrom, judged by CheckOptions and
 * taken back by WriteBackOptions, which does not check them again. RememberAddress reorders the
 * address list in memory only; StoreAddressList makes the new order last.
 */
#include "shell/Settings.h"

#include <algorithm>
#include <charconv>

#include "platform/registry/Registry.h"
#include "resources/TerminalStrings.h"

namespace k71q::shell {
namespace reg = k71q::registry;

void UseTerminalProfile() {
    reg::SetProfileKey(res::TerminalString(res::IDS_REGISTRY_KEY), res::TerminalString(res::IDS_APP_TITLE));
}

AppSettings LoadSettings() {
    AppSettings s;
    // With nothing stored the default 0 gives true; a stored 6 or more gives false.
    s.lineShelfBarsHidden = reg::GetProfileInt("General-Summary", "Bars", 0) < 6;
    s.timeout = reg::GetProfileInt(kOptions, "Timeout", 4);
    s.pollingInterval = reg::GetProfileInt(kOptions, "PollingInterval", 300);
    s.retryCount = reg::GetProfileInt(kOptions, "RetryCount", 2);
    s.showInitDialog = reg::GetProfileInt(kOptions, "ShowInitDialog", 1);
    s.useEthernet = reg::GetProfileInt(kOptions, "UseEthernet", 0);
    s.showWarning = reg::GetProfileInt(kOptions, "ShowWarning", 1);
    s.showSaveOption = reg::GetProfileInt(kOptions, "ShowSaveOption", 1);
    s.showSaveWarning = reg::GetProfileInt(kOptions, "ShowSaveWarning", 1);
    s.losYellow = reg::GetProfileInt(kOptions, "LosYellow", 1);
    s.lprYellow = reg::GetProfileInt(kOptions, "LprYellow", 1);
    s.miYellow = reg::GetProfileInt(kOptions, "MIYellow", 1);
    s.address = reg::GetProfileString(kOptions, "IP", "");
    s.readCommunity = reg::GetProfileString(kOptions, "ReadCommunity", "kestra");
    s.writeCommunity = reg::GetProfileString(kOptions, "WriteCommunity", "harlowe");
    return s;
}

// The first address carries no number: positions 0, 1 and 2 give IP, IP2 and IP3.
std::string AddressValueName(int position) {
    return position == 0 ? std::string("IP") : "IP" + std::to_string(position + 1);
}

int ReadNumIP() {
    return reg::GetProfileInt(kOptions, "NumIP", 5);
}

std::vector<std::string> LoadAddressList(int numIP) {
    // A negative count gives an empty list. Places with nothing stored stay as empty strings, so
    // an index still matches its value name.
    std::vector<std::string> list(static_cast<std::size_t>(std::max(numIP, 0)));
    for (int i = 0; i < numIP; ++i) list[static_cast<std::size_t>(i)] = reg::GetProfileString(kOptions, AddressValueName(i), "");
    return list;
}

// Keeps the length of the list fixed. From a, b, c, entering c gives c, a, b, while entering d
// drops c and gives d, a, b. An empty entry, or a list without places, changes nothing.
void RememberAddress(std::vector<std::string>& list, const std::string& entered) {
    if (entered.empty() || list.empty()) return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == entered) {
            // Erasing at i and inserting at the front leaves the entries after i where they were,
            // so the loop can go on without skipping one.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            list.insert(list.begin(), entered);
        }
    }
    if (list.front() != entered) {
        list.pop_back();
        list.insert(list.begin(), entered);
    }
}

// Writes only the places the list has. After the list shrinks, the names beyond its end are left
// to DeleteSurplusAddresses.
void StoreAddressList(const std::vector<std::string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string name = AddressValueName(static_cast<int>(i));
        if (list[i].empty()) {
            reg::WriteProfileString(kOptions, name.c_str(), nullptr);
        } else {
            reg::WriteProfileString(kOptions, name, list[i]);
        }
    }
}

// Starts where the shorter list ends: going from 5 to 3, positions 3 and 4 cover IP4 and IP5. When
// the count grows or stays the same, nothing happens.
void DeleteSurplusAddresses(int newCount, int oldCount) {
    for (int position = newCount; position < oldCount; ++position) {
        std::string name = AddressValueName(position);
        reg::WriteProfileString(kOptions, name.c_str(), nullptr);
    }
}

OptionsValues OptionsFrom(const AppSettings& app) {
    OptionsValues v;
    v.timeout = app.timeout;
    v.pollingInterval = app.pollingInterval;
    v.retryCount = app.retryCount;
    // Read from the profile rather than from app. WriteBackOptions has no row for it, so that call
    // does not store a changed count.
    v.numIP = ReadNumIP();
    v.showInitDialog = app.showInitDialog;
    v.showWarning = app.showWarning;
    v.showSaveOption = app.showSaveOption;
    v.showSaveWarning = app.showSaveWarning;
    v.losYellow = app.losYellow;
    v.lprYellow = app.lprYellow;
    v.miYellow = app.miYellow;
    return v;
}

// Returns the message for the first value that fails, or nothing when all three pass. Zero is
// accepted for the polling interval and the retry count, but not for the timeout.
std::optional<std::string> CheckOptions(const OptionsValues& values) {
    if (values.timeout < 1) return "Timeout interval must be greater than 0.";
    if (values.pollingInterval < 0) return "Polling interval must be positive (use 0 to specify no polling).";
    if (values.retryCount < 0) return "Retry Count must be positive.";
    return std::nullopt;
}

std::optional<std::string> WriteBackOptions(AppSettings& app, const OptionsValues& values) {
    // Each row ties a profile name to the running value and the edited one. The address in
    // appValue also identifies the row in the loop below, which is how a changed timeout or retry
    // count is noticed.
    struct Field {
        const char* name;
        int* appValue;
        int dialogValue;
    };
    const Field fields[] = {
        {"Timeout", &app.timeout, values.timeout},
        {"PollingInterval", &app.pollingInterval, values.pollingInterval},
        {"RetryCount", &app.retryCount, values.retryCount},
        {"ShowInitDialog", &app.showInitDialog, values.showInitDialog},
        {"ShowWarning", &app.showWarning, values.showWarning},
        {"ShowSaveOption", &app.showSaveOption, values.showSaveOption},
        {"ShowSaveWarning", &app.showSaveWarning, values.showSaveWarning},
        {"LosYellow", &app.losYellow, values.losYellow},
        {"LprYellow", &app.lprYellow, values.lprYellow},
        {"MIYellow", &app.miYellow, values.miYellow},
    };
    bool timeoutChanged = false;
    bool retryChanged = false;
    for (const Field& f : fields) {
        // Unchanged rows are skipped, so only real changes reach the profile or lead to a restart
        // message.
        if (*f.appValue == f.dialogValue) continue;
        *f.appValue = f.dialogValue;
        reg::WriteProfileInt(kOptions, f.name, f.dialogValue);
        if (f.appValue == &app.timeout) timeoutChanged = true;
        if (f.appValue == &app.retryCount) retryChanged = true;
    }
    // Tested before the retry count because this text covers both, so changing both still gives a
    // single message.
    if (timeoutChanged)
        return std::string("Korvane must be restarted before the new Timeout Interval and/or Retry Count will take effect.\n");
    if (retryChanged) return std::string("Korvane must be restarted before the new Retry Count will take effect.\n");
    return std::nullopt;
}

namespace {

template <class T>
bool ParseField(std::string_view text, T& out) {
    // from_chars takes no leading space or plus sign, and the end check refuses leftovers: 12
    // passes, while 12x and an empty field fail.
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<WindowPlacement> ParseWindowPos(const std::string& text) {
    std::vector<std::string_view> fields;
    std::string_view rest(text);
    for (;;) {
        auto comma = rest.find(',');
        // Without a further comma, substr takes all that remains. A trailing comma adds an empty
        // field, so ten numbers and a final comma make eleven fields and are refused below.
        fields.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (fields.size() != 10) return std::nullopt;
    WindowPlacement p;
    if (!ParseField(fields[0], p.flags) || !ParseField(fields[1], p.showCmd)) return std::nullopt;
    // The order has to match FormatWindowPos. Fields 0 and 1 are already taken, hence the i + 2
    // below.
    int* ints[] = {&p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom};
    for (int i = 0; i < 8; ++i)
        if (!ParseField(fields[static_cast<std::size_t>(i + 2)], *ints[i])) return std::nullopt;
    return p;
}

std::string FormatWindowPos(const WindowPlacement& p) {
    std::string out;
    auto add = [&out](long long v) {
        // A long long needs at most 20 characters with its sign. to_chars writes no terminator, so
        // the length comes from r.ptr.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        if (!out.empty()) out += ',';
        out.append(buf, r.ptr);
    };
    add(p.flags);
    add(p.showCmd);
    for (int v : {p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom}) add(v);
    return out;
}

}  // namespace k71q::shell
