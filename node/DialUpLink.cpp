/*
 * Obtains the node's address over a serial dial-up link. DialNode takes an active link of a known
 * entry or else dials the entries in turn, asks the provider for the peer's address and lets the
 * peer check accept or refuse it; an empty string stands for every kind of failure. The link
 * handle and the dialled flag are kept for HangUp.
 */
#include "node/DialUpLink.h"

#include "node/SnmpRequests.h"
#include "node/UiHost.h"
#include "platform/winmsg/Commands.h"

namespace k71q::node {
namespace {

constexpr const char* kEntries[] = {"Korvane", "PelmTerminal"};

}  // namespace

CDialUpLink::CDialUpLink(std::shared_ptr<dialup::DialUpProvider> provider, PeerCheck usablePeer)
    : m_provider(std::move(provider)), m_usablePeer(std::move(usablePeer)) {}

CDialUpLink::~CDialUpLink() = default;

void CDialUpLink::ReportStatus(const std::string& text) {
    // Not held back by the busy gate: before the main window exists the line
    // waits in the list.
    std::shared_ptr<IMainFrame> frame = GetMainFrame();
    if (!frame) return;
    frame->AddErrorText(text);
    winmsg::WindowHandle window = frame->MainWindow();
    if (winmsg::IsWindow(window)) winmsg::PostCommand(window, winmsg::ID_MESSAGES_CHANGED, 0);
}

// Needs a provider, which DialNode checks before calling. When nothing matches, m_link is left as
// it was.
bool CDialUpLink::FindRasConnection() {
    auto links = m_provider->EnumerateLinks();
    if (!links) return false;
    // Every active link is looked at, however many there are.
    for (const auto& link : *links) {
        for (const char* entry : kEntries) {
            if (link.entry == entry) {
                m_link = link.handle;
                return true;
            }
        }
    }
    return false;
}

std::string CDialUpLink::DialNode() {
    std::string address;
    if (!m_provider || !m_provider->IsAvailable()) {
        ReportStatus("RAS library not installed.");
    } else {
        bool haveLink = FindRasConnection();
        if (!haveLink) {
            // The array order is the dialling order, and the first entry that yields a handle ends
            // the loop.
            for (const char* entry : kEntries) {
                dialup::LinkHandle link = m_provider->Dial(entry);
                if (link != dialup::kNoLink) {
                    m_link = link;
                    m_dialled = true;
                    haveLink = true;
                    break;
                }
            }
        }
        if (haveLink) {
            // If the address is refused, the handle is still kept, so HangUp can end a link that
            // was dialled here.
            std::string server = m_provider->GetServerAddress(m_link);
            // The peer becomes the SNMP agent: only a unicast IPv4 address.
            if (m_usablePeer && m_usablePeer(server)) address = server;
        }
    }
    ReportStatus(address.empty() ? "Error connecting to System." : "Connected.");
    return address;
}

void CDialUpLink::HangUp() {
    // With m_dialled false, a link that was found already up keeps running. Clearing both fields
    // makes a second call do nothing.
    if (m_provider && m_dialled && m_link != dialup::kNoLink) m_provider->HangUp(m_link);
    m_dialled = false;
    m_link = dialup::kNoLink;
}

}  // namespace k71q::node
