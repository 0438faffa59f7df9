// QKSLOT's exports: registration of the control, its property page and its
// type library in the class registry, and the factory that creates the control.
#include <QtWidgets/QApplication>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/PluginAbi.h"
#include "slotctl/ISlotControl.h"
#include "slotctl/QKSlotCtrl.h"
#include "slotctl/SlotStrings.h"

namespace k71q::slotctl {
namespace {

// OLEMISC_RECOMPOSEONRESIZE | CANTLINKINSIDE | INSIDEOUT | ACTIVATEWHENVISIBLE
// | SETCLIENTSITEFIRST | IGNOREACTIVATEWHENVISIBLE
constexpr uint32_t kMiscStatus = 0xA0191;
// The standard proxy of dispatch interfaces.
constexpr const char* kDispatchProxy = "{00020420-0000-0000-C000-000000000046}";

// Identifies the library by the address of an object inside it, so the path found is that of the
// loaded module holding this code, not of the program that loaded it.
std::string ThisLibraryPath()
{
    static const int anchor = 0;
    return k71q::com::ModulePathOf(&anchor);
}

// Joins key parts with backslashes: "TypeLib", an id and "1.0" give TypeLib\id\1.0. With below
// null the key ends at the id, without a trailing backslash.
std::string Key(const char* root, const char* id, const char* below = nullptr)
{
    std::string key = std::string(root) + "\\" + id;
    if (below)
        key += std::string("\\") + below;
    return key;
}

k71q::com::ServerRegistration ControlRegistration(const std::string& path)
{
    k71q::com::ServerRegistration r;
    r.progId = kSlotControlProgId;
    r.classId = kSlotControlClassId;
    r.typeName = LoadSlotString(IDS_QKSLOT);
    r.libraryPath = path;
    r.threadingModel = "Apartment";
    // The values below all hang under the class's own key. The status bits are written as decimal
    // text, so 0xA0191 is stored as "655761".
    const std::string clsid = Key("CLSID", kSlotControlClassId);
    // A control, not insertable: no "Insertable" key.
    r.extraValues = {
        {clsid + "\\Control", "", std::string()},
        {clsid + "\\MiscStatus", "", std::string("0")},
        {clsid + "\\MiscStatus\\1", "", std::to_string(kMiscStatus)},
        {clsid + "\\ToolboxBitmap32", "", path + ", 1"},
        {clsid + "\\TypeLib", "", std::string(kSlotTypeLibId)},
        {clsid + "\\Version", "", std::string("1.0")},
    };
    return r;
}

// Needs no extra values, since the type library goes with the control. K71qCreateInstance refuses
// this class id: the page is registered but not created through the factory.
k71q::com::ServerRegistration PropPageRegistration(const std::string& path)
{
    k71q::com::ServerRegistration r;
    r.progId = kSlotPropPageProgId;
    r.classId = kSlotPropPageClassId;
    r.typeName = LoadSlotString(IDS_QKSLOT_PPG);
    r.libraryPath = path;
    r.threadingModel = "Apartment";
    return r;
}

// The type library and its two interfaces, registered with the control's class.
void AddTypeLibrary(k71q::com::ServerRegistration& r, const std::string& path)
{
    const std::string lib = Key("TypeLib", kSlotTypeLibId, "1.0");
    const size_t slash = path.find_last_of('/');
    // The help folder is the path up to its last slash: /opt/bin/libQKSLOT.so gives /opt/bin. A
    // library directly under the root would give an empty text, hence the case for slash 0.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    r.extraValues.push_back({lib, "", std::string("QKSLOTLib")});
    r.extraValues.push_back({lib + "\\FLAGS", "", std::string("0")});
    r.extraValues.push_back({lib + "\\HELPDIR", "", folder});
    r.extraValues.push_back({lib + "\\0\\win32", "", path});
    const struct {
        const char* id;
        const char* name;
    } interfaces[] = {{kSlotDispatchId, "_DQKSlot"}, {kSlotEventsId, "_DQKSlotEvents"}};
    for (const auto& i : interfaces) {
        const std::string key = Key("Interface", i.id);
        r.extraValues.push_back({key, "", std::string(i.name)});
        r.extraValues.push_back({key + "\\ProxyStubClsid32", "", std::string(kDispatchProxy)});
        r.extraValues.push_back({key + "\\TypeLib", "", std::string(kSlotTypeLibId)});
        r.extraValues.push_back({key + "\\TypeLib", "Version", std::string("1.0")});
        r.extraKeys.push_back(key);
    }
    // The key above the "1.0" in lib, so that unregistering leaves no empty parent behind; the
    // registration test checks that it is gone.
    r.extraKeys.push_back(Key("TypeLib", kSlotTypeLibId));
}

// Both exports build their work from this one list, so unregistering covers the same keys and
// values as registering. The control comes first and carries the type library; the property page
// follows.
std::vector<k71q::com::ServerRegistration> Registrations()
{
    const std::string path = ThisLibraryPath();
    k71q::com::ServerRegistration control = ControlRegistration(path);
    AddTypeLibrary(control, path);
    return {control, PropPageRegistration(path)};
}

// A null on either side matches nothing, which lets the factory take null ids from its caller
// without a check of its own.
bool SameId(const char* a, const char* b)
{
    return a && b && std::strlen(a) == std::strlen(b) && strcasecmp(a, b) == 0;
}

}  // namespace
}  // namespace k71q::slotctl

using namespace k71q::slotctl;

// Stops at the first entry that fails and returns its code. Exceptions end here as an error code,
// because the caller sees a plain C function.
K71Q_PLUGIN_EXPORT int DllRegisterServer(void)
{
    try {
        // Checked before anything is written: an entry without a library path could not be loaded
        // later.
        if (ThisLibraryPath().empty())
            return k71q::com::SELFREG_E_CLASS;
        for (const auto& r : Registrations()) {
            const k71q::com::HRESULT hr = k71q::com::RegisterInprocServer(r);
            if (k71q::com::Failed(hr))
                return hr;
        }
        return k71q::com::S_OK;
    } catch (...) {
        return k71q::com::SELFREG_E_CLASS;
    }
}

// Unlike registration, goes on after a failure so that the remaining entries are still removed.
// With several failures the last code is the one returned.
K71Q_PLUGIN_EXPORT int DllUnregisterServer(void)
{
    try {
        k71q::com::HRESULT result = k71q::com::S_OK;
        for (const auto& r : Registrations()) {
            const k71q::com::HRESULT hr = k71q::com::UnregisterInprocServer(r);
            if (k71q::com::Failed(hr))
                result = hr;
        }
        return result;
    } catch (...) {
        return k71q::com::SELFREG_E_CLASS;
    }
}

// Returns null for each refusal and also when construction throws. Class, interface and version
// must all match, because the caller casts the bare pointer to ISlotControl. The caller owns the
// object and deletes it through that interface.
K71Q_PLUGIN_EXPORT void* K71qCreateInstance(const char* classId, const char* interfaceId, int interfaceVersion)
{
    try {
        if (!SameId(classId, kSlotControlClassId) || !SameId(interfaceId, ISlotControl::kInterfaceId) ||
            interfaceVersion != ISlotControl::kInterfaceVersion)
            return nullptr;
        // A widget cannot exist without the application object.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        // Converted to ISlotControl before it becomes void*: the caller casts back to that same
        // type, and the address of the whole object may differ from that of its interface part.
        ISlotControl* control = new CQKSlotCtrl;
        return static_cast<void*>(control);
    } catch (...) {
        return nullptr;
    }
}
