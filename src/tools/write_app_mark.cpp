// Writes the application mark as an SVG file, for the desktop icon that
// `make install` puts beside the desktop entry.
#include "app/ui/icons/icons.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: write_app_mark OUTPUT.svg\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(app::ui::icons::APP_MARK_SVG().toUtf8()) < 0) {
        std::fprintf(stderr, "write_app_mark: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
