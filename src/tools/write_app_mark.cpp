// Writes the application mark as an SVG file, for the desktop icon that
// `make install` puts beside the desktop entry, and, given a folder after it,
// the report site's two web-app icons drawn from the same mark
// (pwa-192.png, pwa-512.png), installed with the program's resources.
#include "app/ui/icons/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fputs("usage: write_app_mark OUTPUT.svg [ICON_FOLDER]\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(app::ui::icons::APP_MARK_SVG().toUtf8()) < 0) {
        std::fprintf(stderr, "write_app_mark: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        // Drawing needs a GUI application; no screen is used.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        for (const int size : {192, 512}) {
            const QString path = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/pwa-%1.png").arg(size);
            if (!app::ui::icons::app_mark(size).save(path, "PNG")) {
                std::fprintf(stderr, "write_app_mark: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
