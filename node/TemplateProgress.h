#pragma once
// What a template run tells its progress dialog. The request thread writes
// texts, range and posts; the GUI thread takes them when a post arrives and
// sets the cancel flag. Nothing here waits for the GUI: once the dialog's
// window is gone, posts are dropped.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

// Commands posted to the dialog (lParam 0).
inline constexpr int kTemplateClose = 1;      // IDOK: a failed run closes the dialog
inline constexpr int kTemplateStep = 1054;    // one step of the bar
inline constexpr int kTemplateUpdate = 1055;  // show changed caption and text
inline constexpr int kTemplateSuccess = 1056; // as 1055, then OK instead of Cancel
inline constexpr int kTemplateRange = 1245;   // a new range of the bar

class CTemplateProgress {
public:
    struct Range {
        int low = 0;
        int high = 0;
        int step = 1;
    };

    // Request-thread side.
    void SetTitle(std::string caption);
    void SetText(std::string text);
    // Range and step of the bar; the position is left alone.
    void SetProgress(int low, int high, int step);
    bool IsCancelled() const { return m_cancelled.load(); }
    void Post(int command) const;

    // GUI side.
    void BindDialog(winmsg::WindowHandle dialog) { m_dialog = dialog; }
    void Cancel() { m_cancelled = true; }
    // The caption and text when they changed since the last call; clears the flag.
    bool TakeTexts(std::string& caption, std::string& text);
    std::optional<Range> TakeRange();

private:
    mutable std::mutex m_lock;
    std::string m_caption;           // under m_lock
    std::string m_text;              // under m_lock
    bool m_textsChanged = false;     // under m_lock
    std::optional<Range> m_range;    // under m_lock
    std::atomic<bool> m_cancelled{false};
    std::atomic<winmsg::WindowHandle> m_dialog{winmsg::kNoWindow};
};

// The channel of the run that the progress dialog starts next; set by the
// dialog as it opens, taken by the run when it begins.
void SetTemplateProgress(std::shared_ptr<CTemplateProgress> progress);
std::shared_ptr<CTemplateProgress> GetTemplateProgress();

}  // namespace k71q::node
