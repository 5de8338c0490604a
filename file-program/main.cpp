// Velmora: encrypts and decrypts files under a password.

#include "Unit2.h"

#include "platform/qt/Application.h"

#include <QIcon>

int main(int argc, char **argv) {
    velmora::TApplication Application(argc, argv);
    Application.Initialize();
    // The icon and the desktop entry the installed program is known by, for title bar and taskbar.
    QIcon Icon;
    for (const int Size : {48, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/%1/org.velmora.Velmora.png").arg(Size), QSize(Size, Size));
    QApplication::setWindowIcon(Icon);
    QGuiApplication::setDesktopFileName("org.velmora.Velmora");
    Application.SetMainFormOnTaskBar(true);
    TForm2 &Form2 = Application.CreateForm<TForm2>();
    // Started on a file (a file manager's "Open", or "Velmora FILE"): the first name fills the boxes.
    if (const QStringList Names = Application.FileNames(); !Names.isEmpty())
        Form2.OpenFile(Names.front());
    return Application.Run();
}
