// VelmoraString: encrypts a text into hexadecimal and back under a password.

#include "Unit2.h"

#include "platform/qt/Application.h"

#include <QIcon>

int main(int argc, char **argv) {
    velmora::TApplication Application(argc, argv);
    Application.Initialize();
    // The icon and the desktop entry the installed program is known by, for title bar and taskbar.
    QIcon Icon;
    for (const int Size : {48, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/%1/org.velmora.VelmoraString.png").arg(Size), QSize(Size, Size));
    QApplication::setWindowIcon(Icon);
    QGuiApplication::setDesktopFileName("org.velmora.VelmoraString");
    Application.SetMainFormOnTaskBar(true);
    Application.CreateForm<TForm2>();
    return Application.Run();
}
