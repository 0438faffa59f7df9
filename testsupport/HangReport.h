#pragma once
// A hang on a machine nobody watches should leave a trace: shortly before
// ctest's time-out (K71Q_TEST_TIMEOUT, in seconds) the stack of the thread
// that called StartHangReport is printed to stderr. Without that variable
// nothing is started.
namespace k71q::testsupport {

void StartHangReport();

}  // namespace k71q::testsupport
