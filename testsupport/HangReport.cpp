/*
 * Arms a one-shot alarm for a test: a detached thread sleeps until shortly before the time-out,
 * then signals the thread that called StartHangReport, and the signal handler prints the stack it
 * interrupted.
 */
#include "testsupport/HangReport.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Present in sanitizer builds only; it symbolizes where backtrace() cannot.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace k71q::testsupport {
namespace {

constexpr int kMarginSeconds = 15;

// Runs inside the signal handler, so it uses write() rather than stdio, whose locks the
// interrupted thread may hold.
void WriteText(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void PrintStack(int) {
    WriteText("\n== the test is about to time out; where its main thread is:\n");
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    }
}

}  // namespace

void StartHangReport() {
    static bool started = false;
    const char* timeout = std::getenv("K71Q_TEST_TIMEOUT");
    if (started || timeout == nullptr) return;
    // A time-out of 60 gives a sleep of 45 seconds; 15 or less, or text that is no number, starts
    // nothing.
    const int seconds = std::atoi(timeout) - kMarginSeconds;
    if (seconds <= 0) return;
    started = true;

    struct sigaction action {};
    action.sa_handler = PrintStack;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR2, &action, nullptr);

    // Taken here because inside the lambda pthread_self() would name the sleeping thread.
    const pthread_t watched = ::pthread_self();
    std::thread([watched, seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        ::pthread_kill(watched, SIGUSR2);
    }).detach();
}

}  // namespace k71q::testsupport
