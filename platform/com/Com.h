// Class registry and in-process servers in place of COM registration and
// CoCreateInstance. Classes are kept in the machine hive:
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes\<ProgID>            (default) = type name
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes\<ProgID>\CLSID      (default) = {class id}
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{class id}    (default) = type name
//   ...\CLSID\{class id}\InprocServer32                     (default) = absolute library path
//   ...\CLSID\{class id}\ProgID                             (default) = ProgID
// Creation loads only the registered absolute path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/com/PluginAbi.h"

namespace k71q::com {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

// One extra value written at registration. key is relative to
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes; an empty name is the default value.
struct RegistryValue {
    std::string key;
    std::string name;
    std::variant<std::string, uint32_t> data;
};

struct ServerRegistration {
    std::string progId;       // e.g. "QKSLOT.QKSlotCtrl.1"
    std::string classId;      // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    std::string typeName;     // default value of the ProgID and CLSID keys
    std::string libraryPath;  // absolute path of the plug-in
    std::string threadingModel = "Apartment";
    std::vector<RegistryValue> extraValues;
    // Further keys (relative to ...\SOFTWARE\Classes, e.g. "TypeLib\{...}")
    // that unregistration removes with everything under them.
    std::vector<std::string> extraKeys;
};

// True for "{8-4-4-4-12}" hex digits in braces.
bool IsClassIdText(std::string_view classId);

// Writes the keys above plus extraValues. The library path must be absolute.
HRESULT RegisterInprocServer(const ServerRegistration& registration);
// Removes the ProgID key, the CLSID\{class id} key and the extraKeys, each
// with everything under it. Keys that do not exist are no error.
HRESULT UnregisterInprocServer(const ServerRegistration& registration);

// Absolute path of the library (or program) that holds address, "" if none.
std::string ModulePathOf(const void* address);

// {class id} of a registered ProgID, REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(std::string_view progId, std::string& classId);
// The ProgID key exists with a CLSID value.
bool IsProgIdRegistered(std::string_view progId);
// Registered InprocServer32 path of a class.
HRESULT GetInprocServerPath(std::string_view classId, std::string& libraryPath);

// Loads the class's registered absolute library (kept loaded for the process)
// and asks its factory for interfaceId at interfaceVersion. On failure
// *object is nullptr: REGDB_E_CLASSNOTREG (not registered), CO_E_DLLNOTFOUND
// (path relative, missing or not loadable), CO_E_ERRORINDLL (no factory),
// E_NOINTERFACE (factory returned nothing).
HRESULT CreateInstance(std::string_view classId, std::string_view interfaceId, int interfaceVersion,
                       void** object);

// Typed form for interfaces that declare
//   static constexpr const char* kInterfaceId; static constexpr int kInterfaceVersion;
template <class Interface>
std::unique_ptr<Interface> CreateInstanceOf(std::string_view classId, HRESULT* result = nullptr)
{
    void* raw = nullptr;
    HRESULT hr = CreateInstance(classId, Interface::kInterfaceId, Interface::kInterfaceVersion, &raw);
    if (result)
        *result = hr;
    return std::unique_ptr<Interface>(static_cast<Interface*>(raw));
}

// Last error text of a failed load (dlerror), for logs.
std::string LastLoadError();

// What the regsvr tool does: load the library at path and call its
// DllRegisterServer (or DllUnregisterServer); the library's result, or
// CO_E_DLLNOTFOUND / CO_E_ERRORINDLL.
HRESULT CallServerRegistration(const std::string& libraryPath, bool unregister, std::string* error = nullptr);

} // namespace k71q::com
