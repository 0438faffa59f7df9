// A small in-process server used by the class registry tests.
#include <cstring>

#include "platform/com/Com.h"
#include "platform/com/tests/TestWidget.h"

namespace {

class TestWidget final : public ITestWidget {
public:
    int Answer() const override { return 42; }
    std::string ModulePath() const override { return k71q::com::ModulePathOf(reinterpret_cast<const void*>(&Marker)); }
    // Static, so that its address is an ordinary function pointer that can be cast to const void*.
    // It lies in this library and so leads ModulePathOf to the plug-in's own file.
    static void Marker() {}
};

// Both exported functions build the same record, so unregistering names what registering wrote.
// The path is found at run time and follows the file wherever it is copied.
k71q::com::ServerRegistration Registration()
{
    k71q::com::ServerRegistration r;
    r.progId = kTestWidgetProgId;
    r.classId = kTestWidgetClassId;
    r.typeName = "K71q Test Widget";
    r.libraryPath = k71q::com::ModulePathOf(reinterpret_cast<const void*>(&TestWidget::Marker));
    r.extraValues.push_back({std::string("CLSID\\") + kTestWidgetClassId + "\\MiscStatus", "", std::string("131473")});
    r.extraValues.push_back({std::string(kTestWidgetTypeLib) + "\\1.0", "Flags", uint32_t{0}});
    r.extraKeys.push_back(kTestWidgetTypeLib);
    return r;
}

} // namespace

K71Q_PLUGIN_EXPORT int DllRegisterServer(void)
{
    return k71q::com::RegisterInprocServer(Registration());
}

K71Q_PLUGIN_EXPORT int DllUnregisterServer(void)
{
    return k71q::com::UnregisterInprocServer(Registration());
}

K71Q_PLUGIN_EXPORT void* K71qCreateInstance(const char* classId, const char* interfaceId, int interfaceVersion)
{
    if (classId == nullptr || interfaceId == nullptr || std::strcmp(classId, kTestWidgetClassId) != 0 ||
        std::strcmp(interfaceId, ITestWidget::kInterfaceId) != 0 || interfaceVersion != ITestWidget::kInterfaceVersion)
        return nullptr;
    // The void* must be made from the interface pointer, because the caller turns it back into
    // ITestWidget* and deletes it through that type.
    return static_cast<ITestWidget*>(new TestWidget);
}
