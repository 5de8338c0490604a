// VelmoraString: encrypts a text into hexadecimal and back under a password.

#include "Unit2.h"

#include "platform/qt/Application.h"

int main(int /*argc*/, char **argv) {
    velmora::TApplication Application(argv[0]);
    Application.Initialize();
    Application.SetMainFormOnTaskBar(true);
    Application.CreateForm<TForm2>();
    return Application.Run();
}
