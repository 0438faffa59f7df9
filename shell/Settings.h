#pragma once
// The terminal's profile settings (section "Options" and the window
// placement) and the rules of the two dialogs that edit them. No toolkit here.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace k71q::shell {

inline constexpr const char* kOptions = "Options";
inline constexpr int kMaxAddressChars = 15;
inline constexpr int kMinNumIP = 1;
inline constexpr int kMaxNumIP = 50;

struct AppSettings {
    int timeout = 4;
    int pollingInterval = 300;
    int retryCount = 2;
    std::string address;
    int showWarning = 1;
    bool lineShelfBarsHidden = true;
    int showInitDialog = 1;
    int useEthernet = 0;
    int showSaveOption = 1;
    int showSaveWarning = 1;
    int losYellow = 1;
    int lprYellow = 1;
    int miYellow = 1;
    // Secrets: kept in the user hive only, never shown or logged.
    std::string readCommunity = "kestra";
    std::string writeCommunity = "harlowe";
};

// Points the profile functions at the terminal's key.
void UseTerminalProfile();
// Reads the bar summary, section "Options" and the communities.
AppSettings LoadSettings();

// "IP" for position 0, else "IP<n>" with n counted from 1.
std::string AddressValueName(int position);
// "Options"/"NumIP" (default 5).
int ReadNumIP();
// Exactly numIP entries; empty where nothing is remembered.
std::vector<std::string> LoadAddressList(int numIP);
// Moves or inserts the entered address at the top; the length stays. An
// empty address changes nothing.
void RememberAddress(std::vector<std::string>& list, const std::string& entered);
// Writes every position: the non-empty ones, and deletes the empty ones.
void StoreAddressList(const std::vector<std::string>& list);
// Deletes the remembered addresses at positions newCount+1 .. oldCount.
void DeleteSurplusAddresses(int newCount, int oldCount);

// What the Options dialog edits.
struct OptionsValues {
    int timeout = 4;
    int pollingInterval = 300;
    int retryCount = 2;
    int numIP = 5;
    int showInitDialog = 0;
    int showWarning = 0;
    int showSaveOption = 0;
    int showSaveWarning = 0;
    int losYellow = 1;
    int lprYellow = 1;
    int miYellow = 1;
};
OptionsValues OptionsFrom(const AppSettings& app);
// The message that keeps the dialog open, or nullopt when the values are accepted.
std::optional<std::string> CheckOptions(const OptionsValues& values);
// Stores each changed setting in app and the profile, in the dialog's order;
// returns the restart notice to show, or nullopt.
std::optional<std::string> WriteBackOptions(AppSettings& app, const OptionsValues& values);

// "Settings"/"WindowPos".
struct WindowPlacement {
    unsigned flags = 0;
    unsigned showCmd = 1;
    int minX = -1, minY = -1;
    int maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
inline constexpr unsigned kSwShowNormal = 1;
inline constexpr unsigned kSwShowMinimized = 2;
inline constexpr unsigned kSwShowMaximized = 3;
inline constexpr unsigned kWpfRestoreToMaximized = 2;
std::optional<WindowPlacement> ParseWindowPos(const std::string& text);
std::string FormatWindowPos(const WindowPlacement& placement);

}  // namespace k71q::shell
