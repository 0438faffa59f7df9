// Registry hives and the application profile, in place of the Windows registry.
//
// Each hive is a text file in the registry-export format (REGEDIT4). The user
// hive (HKEY_CURRENT_USER) is $K71Q_USER_REGISTRY, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/k71q/user.reg; the machine hive
// (HKEY_LOCAL_MACHINE) is $K71Q_MACHINE_REGISTRY, else <libdir>/../etc/k71q/machine.reg.
// Key and value names compare case-insensitively and keep their first spelling.
// Every change is a read-modify-write of the file under a lock, so several
// processes may write one hive. All functions are thread-safe.
//
// Results are Windows error codes (0 = success) so that callers can keep the
// checks they would make against the Windows API.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k71q::registry {

enum class Hive { CurrentUser, LocalMachine };

// Result codes (the Windows values).
constexpr long kSuccess = 0;              // ERROR_SUCCESS
constexpr long kFileNotFound = 2;         // ERROR_FILE_NOT_FOUND: key or value absent
constexpr long kAccessDenied = 5;         // ERROR_ACCESS_DENIED: write through a read-only key, file not writable
constexpr long kInvalidHandle = 6;        // ERROR_INVALID_HANDLE: key not open
constexpr long kInvalidParameter = 87;    // ERROR_INVALID_PARAMETER: bad key or value name
constexpr long kMoreData = 234;           // ERROR_MORE_DATA: caller's buffer too small
constexpr long kNoMoreItems = 259;        // ERROR_NO_MORE_ITEMS: enumeration past the end
constexpr long kBadDatabase = 1009;       // ERROR_BADDB: hive file malformed (left untouched)
constexpr long kCannotRead = 1012;        // ERROR_CANTREAD: hive file unreadable
constexpr long kCannotWrite = 1013;       // ERROR_CANTWRITE: hive file could not be written
constexpr long kKeyDeleted = 1018;        // ERROR_KEY_DELETED: the open key was deleted meanwhile
constexpr long kUnsupportedType = 1630;   // ERROR_UNSUPPORTED_TYPE: value of another kind than asked

// Value kinds, numbered as the Windows REG_* types (also the n of "hex(n):").
enum class ValueType : uint32_t {
    None = 0,
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ, kept as bytes
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ, kept as bytes
    Qword = 11,        // REG_QWORD, kept as bytes
};

struct RegistryValue {
    uint32_t type = 0;            // a ValueType number (other numbers are kept as bytes)
    std::string text;             // String
    uint32_t dword = 0;           // Dword
    std::vector<uint8_t> bytes;   // Binary and every other kind
};

enum class Access { Read, ReadWrite };

// One open key (a hive and a path below its root); the key itself lives in the hive.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() = default;
    RegistryKey(const RegistryKey&) = default;
    RegistryKey& operator=(const RegistryKey&) = default;
    RegistryKey(RegistryKey&&) noexcept = default;
    RegistryKey& operator=(RegistryKey&&) noexcept = default;

    // Opens an existing key (RegOpenKeyEx); kFileNotFound when absent. Never creates.
    // An empty sub-key opens the hive's root. On failure a held key stays held.
    long Open(Hive hive, std::string_view subKey, Access access = Access::Read);
    // Opens the key for reading and writing and creates it (and its parents) when
    // missing (RegCreateKeyEx). On failure a held key stays held.
    long Create(Hive hive, std::string_view subKey);
    // Opens or creates a sub-key of this key.
    long OpenSubKey(std::string_view subKey, Access access, RegistryKey& out) const;
    long CreateSubKey(std::string_view subKey, RegistryKey& out) const;
    void Close();
    bool IsOpen() const { return m_open; }
    Hive GetHive() const { return m_hive; }
    const std::string& GetPath() const { return m_path; }  // below the root, '\' separated
    bool IsWritable() const { return m_access == Access::ReadWrite; }

    // Queries. A value of another kind gives kUnsupportedType.
    long QueryValue(std::string_view name, RegistryValue& out) const;
    long QueryString(std::string_view name, std::string& out) const;
    long QueryDword(std::string_view name, uint32_t& out) const;
    long QueryBinary(std::string_view name, std::vector<uint8_t>& out) const;
    // RegQueryValueEx into a caller's buffer: size in is the buffer's size, out the
    // size of the data (a string with its terminating NUL); kMoreData when the
    // buffer is too small (size then says how much is needed). A null buffer only
    // asks for the size. Strings, dwords and bytes are copied as Windows stores them.
    long QueryValue(void* buffer, std::string_view name, uint32_t& size, uint32_t* type = nullptr) const;

    long SetValue(std::string_view name, const RegistryValue& value) const;
    long SetString(std::string_view name, std::string_view text) const;
    long SetDword(std::string_view name, uint32_t value) const;
    long SetBinary(std::string_view name, std::span<const uint8_t> bytes) const;
    long DeleteValue(std::string_view name) const;
    // Deletes a sub-key of this key with everything below it.
    long DeleteSubKey(std::string_view subKey) const;

    // Sub-key names and value names in their stored spelling, ordered by name.
    long EnumSubKeys(std::vector<std::string>& names) const;
    long EnumValues(std::vector<std::string>& names) const;
    // Indexed forms (RegEnumKey/RegEnumValue): kNoMoreItems past the end.
    long EnumSubKey(uint32_t index, std::string& name) const;
    long EnumValue(uint32_t index, std::string& name, uint32_t* type = nullptr) const;

private:
    bool m_open = false;
    Hive m_hive = Hive::CurrentUser;
    Access m_access = Access::Read;
    std::string m_path;
};

// Whether a key exists (reading only; never creates).
bool KeyExists(Hive hive, std::string_view subKey);
// Deletes a key with everything below it (RegDeleteKey / RegDeleteTree).
long DeleteKey(Hive hive, std::string_view subKey);

// The file that holds a hive.
std::string HivePath(Hive hive);
// The last load or save problem of a hive ("" when none), for error reports.
std::string HiveError(Hive hive);
// A short text for one of the result codes above.
std::string ErrorText(long code);

// ---- The application profile (the CWinApp profile functions). ----
// Sets HKEY_CURRENT_USER\Software\<company>\<application> as the profile key;
// the application calls it once at start-up ("Brevanta\K71q Pelm Terminal",
// "Pelm Application"). Sections are sub-keys of it and entries their values.
void SetProfileKey(std::string_view company, std::string_view application);
// The profile key below HKEY_CURRENT_USER ("" until set).
std::string ProfileKey();

std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue = {});
// A dword value; a missing value or one of another kind gives the default.
int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue);
bool GetProfileBinary(std::string_view section, std::string_view entry, std::vector<uint8_t>& out);
// A null entry deletes the whole section; a null value deletes the entry.
bool WriteProfileString(std::string_view section, const char* entry, const char* value);
bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
bool WriteProfileBinary(std::string_view section, std::string_view entry, std::span<const uint8_t> bytes);

}  // namespace k71q::registry
