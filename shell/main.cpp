// PelmTerminal's entry point.
#include <QtWidgets/QApplication>

#include <memory>

#include "shell/PelmApp.h"

int main(int argc, char** argv) {
    int code = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        auto terminal = std::make_unique<k71q::shell::CPelmApp>(QApplication::arguments());
        code = terminal->Run();
    }
    return code;
}
