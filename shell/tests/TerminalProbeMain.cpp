// The terminal with its message boxes written to stdout and answered with
// OK/Yes, for tests that need a second process.
#include <QtWidgets/QApplication>

#include <cstdio>
#include <string>

#include "shell/PelmApp.h"
#include "shell/QtAdapters.h"

int main(int argc, char** argv) {
    int code = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        k71q::shell::MessageBoxes::SetHandler([](std::string_view text, k71q::shell::Buttons buttons) {
            std::printf("box: %.*s\n", static_cast<int>(text.size()), text.data());
            std::fflush(stdout);
            return buttons == k71q::shell::Buttons::YesNo ? k71q::shell::kIdYes : k71q::shell::kIdOk;
        });
        k71q::shell::CPelmApp terminal(QApplication::arguments());
        code = terminal.Run();
    }
    return code;
}
