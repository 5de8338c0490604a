#include "platform/qt/Application.h"

#include "platform/Secret.h"
#include "platform/qt/MessageDisplay.h"

#include "ProcessSignals.h"

#include <QEvent>

namespace velmora {

namespace {

// Click handlers are guarded where they are connected; this catches what any other event handler
// lets escape, before it can unwind through the event loop.
class TGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *Receiver, QEvent *Event) override {
        try {
            return QApplication::notify(Receiver, Event);
        } catch (...) {
            ShowCurrentException();
            return false;
        }
    }
};

} // namespace

TApplication *TApplication::FInstance = nullptr;

TApplication::TApplication(int &Argc, char **Argv) {
    // First of all, before a window or a setting can bring a password: the password box holds one for
    // as long as the window is open.
    ForbidProcessDumps();
    IgnoreFileSizeSignal();
    FQtApplication = std::make_unique<TGuardedApplication>(Argc, Argv);
    FInstance = this;
}

TApplication::~TApplication() {
    FForms.clear();
    FInstance = nullptr;
}

void TApplication::Initialize() {
    // The last window closed ends the loop, which with one window is the main window.
    QApplication::setQuitOnLastWindowClosed(true);
}

QStringList TApplication::FileNames() const {
    // Qt's own list: without the options Qt took, and on Windows in UTF-16 from the system, whatever
    // the code page.
    const QStringList Arguments = QCoreApplication::arguments();
    QStringList Names;
    bool OptionsEnded = false;
    for (qsizetype I = 1; I < Arguments.size(); ++I) {
        const QString &Argument = Arguments[I];
        if (!OptionsEnded && Argument == QLatin1String("--"))
            OptionsEnded = true;
        else if (OptionsEnded || !Argument.startsWith(QLatin1Char('-')) || Argument == QLatin1String("-"))
            Names.push_back(Argument);
    }
    return Names;
}

void TApplication::AddForm(std::unique_ptr<QWidget> Form) {
    if (!FMainForm)
        FMainForm = Form.get();
    FForms.push_back(std::move(Form));
}

int TApplication::Run() {
    if (!FMainForm)
        return 0;
    FMainForm->show();
    return QApplication::exec();
}

} // namespace velmora
