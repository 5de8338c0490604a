// Runs one command of the real Velmora window, as a user would: the boxes filled, the button clicked.
// The crash check preloads its recorder under this program to see the window's own file calls.
//
//   velmora_crash_window encrypt|decrypt INPUT OUTPUT PASSWORD-FILE SETTINGS-FOLDER
//
// Exits 0 when the command succeeded, 1 with the error box's text on standard error when it did not.

#include "Unit2.h"

#include "platform/qt/Application.h"
#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/Settings.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <class T> T &Control(TForm2 &Form, const char *Name) {
    T *Found = Form.findChild<T *>(QString::fromLatin1(Name));
    if (!Found) {
        std::fprintf(stderr, "the window has no control %s\n", Name);
        std::exit(2);
    }
    return *Found;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6 || (std::strcmp(argv[1], "encrypt") != 0 && std::strcmp(argv[1], "decrypt") != 0)) {
        std::fprintf(stderr, "usage: %s encrypt|decrypt INPUT OUTPUT PASSWORD-FILE SETTINGS-FOLDER\n",
                     argv[0]);
        return 2;
    }
    const bool Encrypt = std::strcmp(argv[1], "encrypt") == 0;
    const QString Input = QFile::decodeName(argv[2]);
    const QString Output = QFile::decodeName(argv[3]);
    QFile PasswordFile(QFile::decodeName(argv[4]));
    velmora::SetSettingsFolder(QFile::decodeName(argv[5]));
    int QtArgc = 1;
    velmora::TApplication Application(QtArgc, argv);
    Application.Initialize();
    if (!PasswordFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the password file\n");
        return 2;
    }
    const QString Password = QString::fromUtf8(PasswordFile.readLine()).chopped(1);

    std::vector<std::string> Errors;
    const velmora::TScopedMessagePresenter Presenter(
        [&](const velmora::TMessageRequest &R) { Errors.push_back(velmora::UnicodeToUtf8(R.Text)); });
    TForm2 &Form = Application.CreateForm<TForm2>();
    Form.show();
    Control<QLineEdit>(Form, "Edit1").setText(Input);
    Control<QLineEdit>(Form, "Edit2").setText(Output);
    Control<QLineEdit>(Form, "EditPassword").setText(Password);
    Control<QPushButton>(Form, Encrypt ? "Button3" : "Button4").click();
    for (const std::string &Text : Errors)
        std::fprintf(stderr, "%s\n", Text.c_str());
    return Errors.empty() ? 0 : 1;
}
