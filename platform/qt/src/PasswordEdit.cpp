#include "platform/qt/PasswordEdit.h"

#include "platform/Memory.h"
#include "platform/qt/Forms.h"

namespace velmora {

TPasswordEdit::TPasswordEdit(QWidget *Parent) : QLineEdit(Parent) {
    MaskCharacters(*this);
    // A file dragged onto the box would become part of the password unseen, dropped text as well: a
    // drag over it, or even sent to it, goes to its window instead.
    setAcceptDrops(false);
}

TPasswordEdit::~TPasswordEdit() {
    Wipe();
}

void TPasswordEdit::Wipe() {
    // The box's own string, shared and not copied: zeroed in place from the start of its memory to the
    // end of its capacity, which covers characters once removed from either end.
    QString Text = text();
    QString::DataPointer &Data = Text.data_ptr();
    // A string without a header of its own is static text, not typed and not writable.
    if (Data.isMutable()) {
        char16_t *Start = Data.data() - Data.freeSpaceAtBegin();
        SecureZero(Start, static_cast<std::size_t>(Data.constAllocatedCapacity()) * sizeof(char16_t));
    }
    // A text set afresh also ends the box's undo steps, which hold typed characters.
    setText(QString());
}

} // namespace velmora
