#pragma once
// The application object: start-up in the usual order (initialise, main window on the taskbar,
// create the main window, run the message loop) on top of QApplication. From its construction on,
// the process writes no core dump and the user's other processes can't read its memory.

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace velmora {

class TApplication {
public:
    // The command line goes to Qt, which takes its own options (-style, -platform, -reverse, ...) out
    // of it; Argc and Argv must outlive the application, as main's do.
    TApplication(int &Argc, char **Argv);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    void Initialize();
    // A top-level Qt window has its own taskbar entry; the main form is always created top-level,
    // so this only records the choice.
    void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }
    bool MainFormOnTaskBar() const noexcept { return FMainFormOnTaskBar; }

    // Creates a window owned by the application; the first one created becomes the main window.
    template <class TFormClass> TFormClass &CreateForm() {
        auto Form = std::make_unique<TFormClass>();
        TFormClass &Result = *Form;
        AddForm(std::move(Form));
        return Result;
    }

    QWidget *MainForm() const noexcept { return FMainForm; }

    // The file names on the command line: what is left once Qt took its options. A name that begins
    // with "-" comes after "--"; before it, such a word is an option no one knows and is passed over.
    QStringList FileNames() const;

    // Shows the main window and runs the message loop until it is closed.
    int Run();

    static TApplication *Instance() noexcept { return FInstance; }

private:
    void AddForm(std::unique_ptr<QWidget> Form);

    std::unique_ptr<QApplication> FQtApplication;
    // After FQtApplication, so the windows go before the application object.
    std::vector<std::unique_ptr<QWidget>> FForms;
    QWidget *FMainForm = nullptr;
    bool FMainFormOnTaskBar = false;

    static TApplication *FInstance;
};

} // namespace velmora
