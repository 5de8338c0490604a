#pragma once
// The application object: start-up in the usual order (initialise, main window on the taskbar,
// create the main window, run the message loop) on top of QApplication.

#include <QApplication>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TApplication {
public:
    // Only the program's path is passed on to Qt: the programs take nothing from their command line.
    explicit TApplication(const char *ProgramPath);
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

    // Shows the main window and runs the message loop until it is closed.
    int Run();

    static TApplication *Instance() noexcept { return FInstance; }

private:
    void AddForm(std::unique_ptr<QWidget> Form);

    std::string FProgramPath;
    int FArgc = 1;
    std::array<char *, 2> FArgv{};
    std::unique_ptr<QApplication> FQtApplication;
    // After FQtApplication, so the windows go before the application object.
    std::vector<std::unique_ptr<QWidget>> FForms;
    QWidget *FMainForm = nullptr;
    bool FMainFormOnTaskBar = false;

    static TApplication *FInstance;
};

} // namespace velmora
