#include "shell/Icons.h"

#include <QtCore/QFile>
#include <QtCore/QString>

// The resource file lives in a static library: its initialiser is called
// explicitly so that the linker keeps it.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace k71q::shell {

namespace {

void EnsureResources() {
    static const bool done = (InitIconResources(), true);
    (void)done;
}

QIcon FromSizes(const QString& base, std::initializer_list<int> sizes) {
    EnsureResources();
    QIcon icon;
    for (int size : sizes) {
        const QString path = QStringLiteral(":/icons/%1-%2.png").arg(base).arg(size);
        if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
    }
    return icon;
}

}  // namespace

QIcon AppIcon() {
    static const QIcon icon = FromSizes(QStringLiteral("pelmterminal"), {16, 32, 48, 128});
    return icon;
}

QIcon ToolIcon(const char* name) { return FromSizes(QStringLiteral("tb-%1").arg(QLatin1String(name)), {16, 32}); }

}  // namespace k71q::shell
