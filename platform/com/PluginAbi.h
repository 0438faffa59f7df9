// The fixed ABI of an in-process server (plug-in library). A plug-in defines
// these three functions with C linkage and default visibility.
#pragma once

#define K71Q_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// 0 (S_OK) on success, else an error code.
typedef int (*K71qRegisterServerFn)(void);
typedef int (*K71qUnregisterServerFn)(void);
// A new object implementing interfaceId at interfaceVersion, owned by the
// caller and deleted through the interface's virtual destructor; nullptr when
// the class, the interface or its version is unknown. classId comes in the
// upper-case "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form.
typedef void* (*K71qCreateInstanceFn)(const char* classId, const char* interfaceId, int interfaceVersion);
}

#define K71Q_REGISTER_SERVER_SYMBOL "DllRegisterServer"
#define K71Q_UNREGISTER_SERVER_SYMBOL "DllUnregisterServer"
#define K71Q_CREATE_INSTANCE_SYMBOL "K71qCreateInstance"
