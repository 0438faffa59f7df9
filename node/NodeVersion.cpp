// The managed-object layer is added here.
namespace node {
const char* Version() { return "0.1"; }
}
