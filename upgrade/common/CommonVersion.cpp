// Shared maintenance-library classes are added here.
namespace ztcommon {
const char* Version() { return "0.1"; }
}
