/*
 * Holds the main frame and the dialog host that the shell registers. One lock guards both
 * pointers. A getter hands out a shared_ptr copy, so a worker can go on using the object after
 * another has been set.
 */
#include "node/UiHost.h"

#include <mutex>

namespace k71q::node {
namespace {
std::mutex g_hostLock;  // a leaf lock: nothing is called while it is held
std::shared_ptr<IMainFrame> g_mainFrame;
std::shared_ptr<DialogHost> g_dialogHost;
}  // namespace

void SetMainFrame(std::shared_ptr<IMainFrame> frame) {
    std::lock_guard lock(g_hostLock);
    g_mainFrame = std::move(frame);
}

std::shared_ptr<IMainFrame> GetMainFrame() {
    std::lock_guard lock(g_hostLock);
    return g_mainFrame;
}

void SetDialogHost(std::shared_ptr<DialogHost> host) {
    std::lock_guard lock(g_hostLock);
    g_dialogHost = std::move(host);
}

std::shared_ptr<DialogHost> GetDialogHost() {
    std::lock_guard lock(g_hostLock);
    return g_dialogHost;
}

}  // namespace k71q::node
