// Object pages are added here.
namespace pages {
const char* Version() { return "0.1"; }
}
