// The start-up bench's window watcher: one X client that follows the server's
// events and says when one process's top-level window of a given name becomes
// viewable, so that the bench learns the moment without starting a process
// (xwininfo, xprop) for every look.
//   usage: startup_window_watch NAME_PREFIX
// Prints "ready" once it follows the root window's children, then reads the
// process id as one line on stdin and prints, in wall-clock milliseconds since
// 1970 (the terminal's start-up trace uses the same clock):
//   named MS        the process has a top-level window whose name starts with NAME_PREFIX
//   viewable MS ID  such a window, its name read after it became viewable; then exits 0
// Exits 1 when stdin ends first, 2 when the X server cannot be reached or is lost.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string PropertyText(xcb_get_property_reply_t* r) {
    if (!r || r->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

class Watcher {
public:
    Watcher(xcb_connection_t* c, std::string prefix)
        : m_c(c), m_prefix(std::move(prefix)), m_pidAtom(Atom(c, "_NET_WM_PID")), m_nameAtom(Atom(c, "_NET_WM_NAME")) {}

    // Events first, then the look: a window mapped or renamed before the
    // selection took effect is still seen by the look that follows it.
    void Track(xcb_window_t w) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, w, XCB_CW_EVENT_MASK, &mask);
        m_windows.emplace(w, std::nullopt);
    }
    void Forget(xcb_window_t w) { m_windows.erase(w); }
    void SetPid(std::uint32_t pid) { m_pid = pid; }
    bool HasPid() const { return m_pid.has_value(); }

    // Reads the state of every window that may be the process's own; true
    // once one of its windows of that name is viewable.
    bool Look(double at) {
        struct Asked {
            xcb_window_t window;
            xcb_get_property_cookie_t pid, netName, name;
            xcb_get_window_attributes_cookie_t attributes;
        };
        std::vector<Asked> asked;
        for (const auto& [w, pid] : m_windows) {
            if (pid && *pid != *m_pid) continue;
            asked.push_back({w, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                             xcb_get_property(m_c, 0, w, m_nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                             xcb_get_property(m_c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                             xcb_get_window_attributes(m_c, w)});
        }
        bool found = false;
        for (const Asked& a : asked) {
            Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(m_c, a.pid, nullptr));
            Reply<xcb_get_property_reply_t> netName(xcb_get_property_reply(m_c, a.netName, nullptr));
            Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(m_c, a.name, nullptr));
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(m_c, a.attributes, nullptr));
            if (found || !attributes) continue;  // gone since its creation
            if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
                m_windows[a.window] = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
            if (m_windows[a.window] != m_pid) continue;
            std::string title = PropertyText(netName.get());
            if (title.empty()) title = PropertyText(name.get());
            if (title.rfind(m_prefix, 0) != 0) continue;
            if (!m_named) {
                std::printf("named %.3f\n", at);
                m_named = true;
            }
            if (attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                std::printf("viewable %.3f 0x%x\n", at, a.window);
                found = true;
            }
        }
        std::fflush(stdout);
        return found;
    }

private:
    xcb_connection_t* m_c;
    std::string m_prefix;
    xcb_atom_t m_pidAtom;
    xcb_atom_t m_nameAtom;
    std::optional<std::uint32_t> m_pid;
    std::map<xcb_window_t, std::optional<std::uint32_t>> m_windows;  // top-level window -> its process, once known
    bool m_named = false;
};

// True when the event may change which window is viewable or what it is called.
bool Handle(Watcher& watcher, xcb_window_t root, const xcb_generic_event_t* ev) {
    switch (ev->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(ev);
        if (e->parent != root) return false;
        watcher.Track(e->window);
        return true;
    }
    case XCB_DESTROY_NOTIFY:
        watcher.Forget(reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window);
        return false;
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_PROPERTY_NOTIFY:
        return true;
    default:
        return false;  // errors too: a window that went before its selection
    }
}

// The process id, once stdin has brought a whole line; false at its end.
bool ReadPid(std::string& pending, Watcher& watcher) {
    char buf[64];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
    if (!watcher.HasPid() && pending.find('\n') != std::string::npos)
        watcher.SetPid(static_cast<std::uint32_t>(std::strtoul(pending.c_str(), nullptr, 10)));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_window_watch NAME_PREFIX\n");
        return 2;
    }
    int screenNo = 0;
    // Even a failed connection is an object to free.
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNo));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_window_watch: cannot open the X display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNo && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    Watcher watcher(c, argv[1]);
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (Reply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
        error) {
        std::fprintf(stderr, "startup_window_watch: cannot follow the root window (X error %d)\n", error->error_code);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::string pending;
    bool lookNow = false;
    for (;;) {
        double at = 0;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            if (at == 0) at = NowMs();
            lookNow |= Handle(watcher, root, ev);
            std::free(ev);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "startup_window_watch: lost the X server\n");
            return 2;
        }
        if (lookNow && watcher.HasPid()) {
            lookNow = false;
            if (watcher.Look(at != 0 ? at : NowMs())) return 0;
            continue;  // the look's replies may have brought events with them
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            const bool hadPid = watcher.HasPid();
            if (!ReadPid(pending, watcher)) return 1;
            lookNow |= watcher.HasPid() && !hadPid;
        }
    }
}
