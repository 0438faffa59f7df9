/*
 * Keeps a class registry in the machine hive and creates objects from plug-in libraries named
 * there. Registration checks all its input, then writes the ProgID and CLSID keys, and undoes them
 * through the unregister path when a write fails. Creation goes from class id to InprocServer32
 * path, then to a loaded library, and last to the factory it exports. Handles and the last load
 * error sit in one mutex-guarded object shared by all threads. Running a library's own register
 * function bypasses that cache and closes the library afterwards.
 */
#include "platform/com/Com.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/registry/Registry.h"

namespace k71q::com {

namespace {

using registry::Hive;
using registry::RegistryKey;

constexpr std::string_view kClasses = "SOFTWARE\\Classes";

// Does no checking itself, so callers validate the text first. For example "CLSID" becomes
// "SOFTWARE\Classes\CLSID".
std::string ClassesPath(std::string_view relative)
{
    std::string path(kClasses);
    path += '\\';
    path += relative;
    return path;
}

// A ProgID is one key name: no separators, no control characters.
bool IsProgIdText(std::string_view progId)
{
    // An empty ProgID would leave a path that ends at the Classes key itself, which unregistration
    // would then pass to the tree delete.
    if (progId.empty() || progId.size() > 255)
        return false;
    for (char c : progId) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed and being
        // taken for control characters.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '\\' || c == '[' || c == ']' || c == '"' || u == 0x7F)
            return false;
    }
    return true;
}

// A relative key below ...\Classes: no empty, "." or ".." components.
bool IsRelativeKeyText(std::string_view key)
{
    if (key.empty())
        return false;
    size_t start = 0;
    // The test is <= so that a trailing backslash is caught: for "a\" the second round starts at
    // 2, equal to the size, and finds an empty part. For "ab" start becomes 3 and the loop ends.
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos)
            end = key.size();
        std::string_view part = key.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (char c : part) {
            auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || c == '[' || c == ']')
                return false;
        }
        start = end + 1;
    }
    return true;
}

HRESULT FromRegistry(long code)
{
    return code == registry::kSuccess ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT WriteString(std::string_view key, std::string_view name, std::string_view text)
{
    RegistryKey k;
    long rc = k.Create(Hive::LocalMachine, ClassesPath(key));
    if (rc == registry::kSuccess)
        rc = k.SetString(name, text);
    return FromRegistry(rc);
}

// A missing key counts as success, so unregistering twice, or undoing a registration that stopped
// early, still works.
HRESULT DeleteTree(std::string_view relative)
{
    long rc = registry::DeleteKey(Hive::LocalMachine, ClassesPath(relative));
    if (rc == registry::kSuccess || rc == registry::kFileNotFound)
        return S_OK;
    return REGDB_E_WRITEREGDB;
}

// Libraries stay loaded for the process once an object was created from them.
struct LoadedLibraries {
    std::mutex mutex;
    std::map<std::string, void*> byPath;
    std::string lastError;
};

LoadedLibraries& Loaded()
{
    // Built on the first call, and the language makes that first construction thread-safe.
    static LoadedLibraries loaded;
    return loaded;
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Resolves links and relative parts against the current folder; the result is empty when the path
// does not exist.
std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return {};
    return buffer;
}

} // namespace

bool IsClassIdText(std::string_view classId)
{
    // {8-4-4-4-12}
    if (classId.size() != 38 || classId.front() != '{' || classId.back() != '}')
        return false;
    // Index 0 is the opening brace, so the first group fills 1 to 8 and its dash is at 9; groups
    // of four put the others at 14, 19 and 24. The last twelve digits end at 36, before the
    // closing brace at 37.
    for (size_t i = 1; i < 37; ++i) {
        bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
        if (dash ? classId[i] != '-' : !IsHex(classId[i]))
            return false;
    }
    return true;
}

HRESULT RegisterInprocServer(const ServerRegistration& r)
{
    // Everything is checked before the first write, so bad input leaves the registry untouched and
    // the same checks in UnregisterInprocServer pass if the keys must be undone.
    if (!IsProgIdText(r.progId) || !IsClassIdText(r.classId) || r.libraryPath.empty() ||
        r.libraryPath.front() != '/')
        return E_INVALIDARG;
    for (const RegistryValue& extra : r.extraValues) {
        if (!IsRelativeKeyText(extra.key))
            return E_INVALIDARG;
    }
    for (const std::string& key : r.extraKeys) {
        if (!IsRelativeKeyText(key))
            return E_INVALIDARG;
    }

    const std::string clsidKey = "CLSID\\" + r.classId;
    HRESULT hr = S_OK;
    // Keeps the first failure only. The argument is evaluated before the call, so the fixed writes
    // below are still attempted after one has failed, while the loop over extraValues stops by
    // testing hr itself.
    auto step = [&hr](HRESULT result) {
        if (Succeeded(hr))
            hr = result;
    };
    step(WriteString(r.progId, "", r.typeName));
    step(WriteString(r.progId + "\\CLSID", "", r.classId));
    step(WriteString(clsidKey, "", r.typeName));
    step(WriteString(clsidKey + "\\ProgID", "", r.progId));
    step(WriteString(clsidKey + "\\InprocServer32", "", r.libraryPath));
    if (!r.threadingModel.empty())
        step(WriteString(clsidKey + "\\InprocServer32", "ThreadingModel", r.threadingModel));
    for (const RegistryValue& extra : r.extraValues) {
        if (Failed(hr))
            break;
        RegistryKey k;
        long rc = k.Create(Hive::LocalMachine, ClassesPath(extra.key));
        if (rc == registry::kSuccess) {
            if (const auto* text = std::get_if<std::string>(&extra.data))
                rc = k.SetString(extra.name, *text);
            else
                rc = k.SetDword(extra.name, std::get<uint32_t>(extra.data));
        }
        step(FromRegistry(rc));
    }
    if (Failed(hr)) {
        // Leave no half-registered class behind.
        UnregisterInprocServer(r);
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Keys written from extraValues go away only if they lie under the ProgID key, the class id key or
// one of the extraKeys.
HRESULT UnregisterInprocServer(const ServerRegistration& r)
{
    if (!IsProgIdText(r.progId) || !IsClassIdText(r.classId))
        return E_INVALIDARG;
    for (const std::string& key : r.extraKeys) {
        if (!IsRelativeKeyText(key))
            return E_INVALIDARG;
    }
    // Deletion stops at the first real failure, leaving the remaining trees in place.
    HRESULT hr = DeleteTree(r.progId);
    if (Succeeded(hr))
        hr = DeleteTree("CLSID\\" + r.classId);
    for (const std::string& key : r.extraKeys) {
        if (Succeeded(hr))
            hr = DeleteTree(key);
    }
    return Failed(hr) ? SELFREG_E_CLASS : S_OK;
}

std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    // The loader may report the name as it was given at load time, possibly relative, so it is
    // made absolute here.
    return RealPath(info.dli_fname);
}

HRESULT CLSIDFromProgID(std::string_view progId, std::string& classId)
{
    classId.clear();
    if (!IsProgIdText(progId))
        return CO_E_CLASSSTRING;
    RegistryKey k;
    // A malformed ProgID and a missing key give the same code; a key whose value is not a class id
    // gives REGDB_E_CLASSNOTREG instead.
    if (k.Open(Hive::LocalMachine, ClassesPath(std::string(progId) + "\\CLSID")) != registry::kSuccess)
        return CO_E_CLASSSTRING;
    std::string value;
    if (k.QueryString("", value) != registry::kSuccess || !IsClassIdText(value))
        return REGDB_E_CLASSNOTREG;
    classId = value;
    return S_OK;
}

bool IsProgIdRegistered(std::string_view progId)
{
    std::string classId;
    return Succeeded(CLSIDFromProgID(progId, classId));
}

HRESULT GetInprocServerPath(std::string_view classId, std::string& libraryPath)
{
    libraryPath.clear();
    if (!IsClassIdText(classId))
        return CO_E_CLASSSTRING;
    RegistryKey k;
    if (k.Open(Hive::LocalMachine, ClassesPath("CLSID\\" + std::string(classId) + "\\InprocServer32")) !=
        registry::kSuccess)
        return REGDB_E_CLASSNOTREG;
    // Only emptiness is tested here; CreateInstance itself insists on an absolute path.
    std::string value;
    if (k.QueryString("", value) != registry::kSuccess || value.empty())
        return REGDB_E_CLASSNOTREG;
    libraryPath = value;
    return S_OK;
}

HRESULT CreateInstance(std::string_view classId, std::string_view interfaceId, int interfaceVersion,
                       void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    std::string path;
    // Success guarantees a non-empty path, which the front() call below relies on.
    HRESULT hr = GetInprocServerPath(classId, path);
    if (Failed(hr))
        return hr == CO_E_CLASSSTRING ? hr : REGDB_E_CLASSNOTREG;
    // Only an absolute path: a bare or relative name would let the loader's
    // search path or the working folder pick the library.
    if (path.front() != '/')
        return CO_E_DLLNOTFOUND;

    LoadedLibraries& loaded = Loaded();
    void* handle = nullptr;
    {
        // The lock covers lookup, load and insert, so two threads cannot both load and record the
        // same path. It is released before the factory runs, so a factory may itself call
        // CreateInstance without blocking on this mutex.
        std::lock_guard lock(loaded.mutex);
        auto it = loaded.byPath.find(path);
        if (it != loaded.byPath.end()) {
            handle = it->second;
        } else {
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                // dlerror clears its text once read, so it is fetched a single time.
                const char* error = ::dlerror();
                loaded.lastError = error ? error : "cannot load " + path;
                return CO_E_DLLNOTFOUND;
            }
            loaded.byPath.emplace(path, handle);
        }
    }
    auto factory = reinterpret_cast<K71qCreateInstanceFn>(::dlsym(handle, K71Q_CREATE_INSTANCE_SYMBOL));
    if (factory == nullptr)
        return CO_E_ERRORINDLL;
    // Class ids compare as GUIDs; the factory gets the upper-case form.
    std::string classText(classId);
    for (char& c : classText) {
        // Folding a to f is enough, because GetInprocServerPath has already rejected ids with
        // other letters.
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    std::string interfaceText(interfaceId);
    // The pointer travels as void*, and CreateInstanceOf casts it straight back, so the factory
    // must return the address of the requested interface itself; that wrapper then owns and
    // deletes it.
    void* created = factory(classText.c_str(), interfaceText.c_str(), interfaceVersion);
    if (created == nullptr)
        return E_NOINTERFACE;
    *object = created;
    return S_OK;
}

std::string LastLoadError()
{
    LoadedLibraries& loaded = Loaded();
    std::lock_guard lock(loaded.mutex);
    return loaded.lastError;
}

HRESULT CallServerRegistration(const std::string& libraryPath, bool unregister, std::string* error)
{
    // Unlike CreateInstance, this accepts a relative path, since it is resolved before loading.
    std::string absolute = RealPath(libraryPath);
    if (absolute.empty()) {
        if (error)
            *error = "cannot find " + libraryPath;
        return CO_E_DLLNOTFOUND;
    }
    // Loaded only for this call; its objects are not created here.
    void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        if (error)
            *error = text ? text : "cannot load " + absolute;
        return CO_E_DLLNOTFOUND;
    }
    const char* symbol = unregister ? K71Q_UNREGISTER_SERVER_SYMBOL : K71Q_REGISTER_SERVER_SYMBOL;
    auto function = reinterpret_cast<K71qRegisterServerFn>(::dlsym(handle, symbol));
    HRESULT hr;
    if (function == nullptr) {
        if (error)
            *error = std::string(absolute) + " has no " + symbol;
        hr = CO_E_ERRORINDLL;
    } else {
        // The library's own result is passed on unchanged; any value but S_OK, even the success
        // code S_FALSE, also fills in the error text.
        hr = function();
        if (hr != S_OK && error)
            *error = std::string(symbol) + " failed";
    }
    ::dlclose(handle);
    return hr;
}

} // namespace k71q::com
