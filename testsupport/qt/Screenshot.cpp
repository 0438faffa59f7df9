/*
 * Saves a picture of the primary screen as a PNG whose name carries the font DPI, after pending
 * events and a repaint of each visible top-level window.
 */
#include "testsupport/qt/Screenshot.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <filesystem>

#include "testsupport/Process.h"

namespace k71q::testsupport {

void ShootScreen(const std::string& name) {
    const char* dpi = std::getenv("K71Q_FONT_DPI");
    const std::string folder = BuildDir() + "/screenshots";
    std::error_code error;
    // The error code is not read: without the folder, the save below fails the test and names the
    // file.
    std::filesystem::create_directories(folder, error);
    const std::string file = folder + "/" + name + "-" + (dpi ? dpi : "96") + ".png";
    QCoreApplication::processEvents();
    // What the widgets hold now, not a paint still queued behind the toolkit's update timer.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file))) << file;
}

}  // namespace k71q::testsupport
