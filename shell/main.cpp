// PelmTerminal's entry point.
#include <QtWidgets/QApplication>

#include <memory>

#include "TerminalStrings.h"
#include "shell/Icons.h"
#include "shell/PelmApp.h"
#include "shell/StartupTrace.h"

int main(int argc, char** argv) {
    k71q::shell::StartupStamp("main");
    int code = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        // Untitled windows and boxes carry the application's title, not the program file's name.
        const std::string_view title = k71q::res::TerminalString(k71q::res::IDS_APP_TITLE);
        QApplication::setApplicationName(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
        QApplication::setWindowIcon(k71q::shell::AppIcon());
        auto terminal = std::make_unique<k71q::shell::CPelmApp>(QApplication::arguments());
        code = terminal->Run();
    }
    return code;
}
