// Message and command ids that cross from worker threads to windows.
#pragma once

#include <cstdint>

namespace k71q::winmsg {

inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_USER = 0x0400;
// First id handed out by RegisterWindowMessage; ids end at 0xFFFF.
inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;

// Dialog results and buttons.
inline constexpr uint32_t IDOK = 1;
inline constexpr uint32_t IDCANCEL = 2;

// WM_COMMAND ids posted by the request, trap and template code.
inline constexpr uint32_t ID_REDISPLAY = 32781;          // new values: re-read the object and redraw
inline constexpr uint32_t ID_MESSAGES_CHANGED = 32782;   // status text or error list changed
inline constexpr uint32_t ID_FILE_CLOSE = 57602;         // the object is gone: close the window
inline constexpr uint32_t ID_NEW_TRAP = 1004;            // a trap record was added
inline constexpr uint32_t ID_TEMPLATE_STEP = 1054;       // advance the progress bar one step
inline constexpr uint32_t ID_TEMPLATE_TEXT = 1055;       // apply the changed caption and text
inline constexpr uint32_t ID_TEMPLATE_DONE = 1056;       // success: show the texts, enable OK
inline constexpr uint32_t ID_PM_RECORD_FETCHED = 1332;   // a performance record was fetched
inline constexpr uint32_t ID_TRAP_DESTINATIONS_READ = 1475; // trap destination entries re-read

// Posted by the backup callback to its progress dialog: the texts changed.
inline constexpr uint32_t WM_BACKUP_TEXTS_CHANGED = WM_USER + 546;

} // namespace k71q::winmsg
