/*
 * Simulates dial-up links in memory, without processes, files or a network. A test adds links and
 * scripts dial results, lets its code use the provider calls, then reads back which entries were
 * dialled and hung up. Added and dialled links share one map and its counters, and a flag tells
 * them apart for HangUp. The mutex guards this state, so a test may change it while another thread
 * uses the provider.
 */
#include "platform/dialup/FakeDialUpProvider.h"

namespace k71q::dialup {

FakeDialUpProvider::FakeDialUpProvider(bool available) : m_available(available) {}

LinkHandle FakeDialUpProvider::AddExistingLink(const std::string& entry, const std::string& serverAddress,
                                               const std::string& interfaceName)
{
    std::lock_guard lock(m_mutex);
    LinkHandle handle = m_next++;
    // The first false marks the link as not dialled here, so HangUp refuses it.
    m_links[handle] = Link{LinkInfo{handle, entry, interfaceName, m_nextPid++}, serverAddress, false, false};
    return handle;
}

void FakeDialUpProvider::SetDialResult(const std::string& entry, bool succeeds, const std::string& serverAddress)
{
    std::lock_guard lock(m_mutex);
    // Replaces an earlier script for the entry and takes effect at the next Dial; links already up
    // keep their address.
    m_scripts[entry] = DialScript{succeeds, serverAddress};
}

void FakeDialUpProvider::SetEnumerateFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_enumerateFails = fails;
}

void FakeDialUpProvider::SetAddressFails(LinkHandle link, bool fails)
{
    std::lock_guard lock(m_mutex);
    auto it = m_links.find(link);
    if (it != m_links.end())
        it->second.addressFails = fails;
}

std::vector<std::string> FakeDialUpProvider::DialedEntries() const
{
    std::lock_guard lock(m_mutex);
    return m_dialed;
}

std::vector<std::string> FakeDialUpProvider::HungUpEntries() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

bool FakeDialUpProvider::IsUp(const std::string& entry) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, link] : m_links) {
        if (link.info.entry == entry)
            return true;
    }
    return false;
}

bool FakeDialUpProvider::IsAvailable() const
{
    return m_available;
}

std::optional<std::vector<LinkInfo>> FakeDialUpProvider::EnumerateLinks()
{
    std::lock_guard lock(m_mutex);
    if (!m_available || m_enumerateFails)
        return std::nullopt;
    std::vector<LinkInfo> links;
    for (const auto& [handle, link] : m_links)
        links.push_back(link.info);
    return links;
}

LinkHandle FakeDialUpProvider::Dial(const std::string& entry)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the checks, so failed attempts are listed too.
    m_dialed.push_back(entry);
    if (!m_available)
        return kNoLink;
    auto script = m_scripts.find(entry);
    // An entry without a script fails like one scripted to fail.
    if (script == m_scripts.end() || !script->second.succeeds)
        return kNoLink;
    LinkHandle handle = m_next++;
    // The interface name follows the handle, so handle 3 becomes "ppp3". Dialling an entry that is
    // already up adds a second link.
    m_links[handle] = Link{LinkInfo{handle, entry, "ppp" + std::to_string(handle), m_nextPid++},
                           script->second.address, true, false};
    return handle;
}

std::string FakeDialUpProvider::GetServerAddress(LinkHandle link)
{
    std::lock_guard lock(m_mutex);
    auto it = m_links.find(link);
    if (it == m_links.end() || it->second.addressFails || !IsUsablePeerAddress(it->second.address))
        return {};
    return it->second.address;
}

bool FakeDialUpProvider::HangUp(LinkHandle link)
{
    std::lock_guard lock(m_mutex);
    auto it = m_links.find(link);
    if (it == m_links.end() || !it->second.dialledByUs)
        return false;
    // The entry is noted before the erase, which destroys the link that holds it.
    m_hungUp.push_back(it->second.info.entry);
    m_links.erase(it);
    return true;
}

} // namespace k71q::dialup
