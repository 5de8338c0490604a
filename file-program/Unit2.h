#pragma once
// The file program's window: encrypts or decrypts the file named in the input box into the file
// named in the output box, under the typed password, and logs names, sizes and the time taken.

#include "platform/qt/Dialogs.h"
#include "platform/qt/FileDrops.h"
#include "platform/qt/Forms.h"
#include "platform/qt/PasswordEdit.h"

#include "OpenSSL3EncryptAES256.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <cstdint>
#include <string_view>

class TForm2 : public velmora::TForm {
    Q_OBJECT

public:
    TForm2();

    void Button1Click(); // pick the input file
    void Button2Click(); // pick the output file
    void Button3Click(); // Encrypt
    void Button4Click(); // Decrypt

    // The file the program was started with: FileName in the input box, and in the output box the name
    // a command on it would write (OutputNameFor).
    void OpenFile(const QString &FileName);

    // Moves the progress bar; never cancels.
    void EncryptAES256Progress(double Progress, bool &Abort);

private:
    using TStreamOperation = void (*)(const velmora::TBytes &, velmora::TStream *, velmora::TStream *,
                                      const velmora::TAES256ProgressEvent &);

    void RunCommand(TStreamOperation Operation, std::u16string_view Starting, std::u16string_view Finished);
    void PaintProgress(std::chrono::steady_clock::time_point Now);
    void Log(const velmora::UnicodeString &Line);

    // Members in this order; Qt children that are members leave their parent before it is destroyed.
    QLabel Label1{this};
    velmora::TFileNameEdit Edit1{this};
    QPushButton Button1{this};
    velmora::TOpenDialog OpenDialog1{*this, "OpenDialog1"};
    velmora::TSaveDialog SaveDialog1{*this, "SaveDialog1"};
    velmora::TFileNameEdit Edit2{this};
    QPushButton Button2{this};
    QLabel Label2{this};
    QPlainTextEdit Memo1{this};
    QProgressBar ProgressBar1{this};
    QPushButton Button3{this};
    QPushButton Button4{this};
    QLabel Label3{this};
    velmora::TPasswordEdit EditPassword{this};

    // Progress paints during a command: coalesced, and whether one is still owed.
    bool FCoalescePaints = false;
    bool FPaintPending = false;
    std::chrono::steady_clock::time_point FLastPaint;
};

// The extension of the files this program writes when it encrypts, and of the MIME type's glob.
inline constexpr char16_t ContainerExtension[] = u".velmora";

// Whether the file begins with a container's magic (a file that can't be read does not).
bool StartsAsContainer(const QString &FileName);

// The output for an input name, in the input's folder: a container decrypts to its name without its
// extension ("photo.jpg.velmora" to "photo.jpg", "box.dat" to "box"; one without an extension to
// "NAME.decrypted"), any other file encrypts to its name with ContainerExtension added.
QString OutputNameFor(const QString &InputName, bool IsContainer);

// Milliseconds between two counts of a counter running at Frequency counts per second, rounded to
// the nearest integer with ties to even; 0 when the counter gives no usable figure.
std::int64_t ElapsedMilliseconds(std::int64_t StartCount, std::int64_t EndCount, std::int64_t Frequency);
