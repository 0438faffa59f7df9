/*
 * Passes captions, texts and bar ranges from a template run to its dialog. Setters store the
 * newest state under a lock, a posted command tells the dialog to look, and the Take calls fetch
 * and clear what is pending.
 */
#include "node/TemplateProgress.h"

namespace k71q::node {
namespace {

std::mutex g_currentLock;
std::shared_ptr<CTemplateProgress> g_current;  // under g_currentLock

}  // namespace

// Only marks the change; the dialog hears of it through a separate Post.
void CTemplateProgress::SetTitle(std::string caption) {
    std::lock_guard lock(m_lock);
    m_caption = std::move(caption);
    m_textsChanged = true;
}

void CTemplateProgress::SetText(std::string text) {
    std::lock_guard lock(m_lock);
    m_text = std::move(text);
    m_textsChanged = true;
}

void CTemplateProgress::SetProgress(int low, int high, int step) {
    {
        std::lock_guard lock(m_lock);
        m_range = Range{low, high, step};
    }
    // Posted after the range is stored and the lock released, so the handler finds it.
    Post(kTemplateRange);
}

void CTemplateProgress::Post(int command) const {
    winmsg::PostCommand(m_dialog.load(), static_cast<std::uint32_t>(command), 0);
}

bool CTemplateProgress::TakeTexts(std::string& caption, std::string& text) {
    std::lock_guard lock(m_lock);
    if (!m_textsChanged) return false;
    caption = m_caption;
    text = m_text;
    m_textsChanged = false;
    return true;
}

// A newer range replaces one not yet taken, so a later call may return nothing.
std::optional<CTemplateProgress::Range> CTemplateProgress::TakeRange() {
    std::lock_guard lock(m_lock);
    std::optional<Range> range = m_range;
    m_range.reset();
    return range;
}

void SetTemplateProgress(std::shared_ptr<CTemplateProgress> progress) {
    std::lock_guard lock(g_currentLock);
    g_current = std::move(progress);
}

std::shared_ptr<CTemplateProgress> GetTemplateProgress() {
    std::lock_guard lock(g_currentLock);
    return g_current;
}

}  // namespace k71q::node
