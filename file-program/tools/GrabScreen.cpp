// Saves the whole X screen as a PNG: with Velmora alone on a bare Xvfb display, that is its window.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QGuiApplication Application(argc, argv);
    QScreen *Screen = QGuiApplication::primaryScreen();
    if (!Screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    if (!Screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
