/*
 * A filter on the application object sees events before their receivers do, picks out message
 * boxes being shown, records them and queues their closing, so the application object must exist
 * before a closer is made and outlive it.
 */
#include "testsupport/qt/ModalBoxCloser.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

namespace velmora::testing {

TModalBoxCloser::TModalBoxCloser() {
    QCoreApplication::instance()->installEventFilter(this);
}

TModalBoxCloser::~TModalBoxCloser() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TModalBoxCloser::eventFilter(QObject *Watched, QEvent *Event) {
    auto *Box = Event->type() == QEvent::Show ? qobject_cast<QMessageBox *>(Watched) : nullptr;
    if (Box) {
        // Copied now, because the box may be gone when a test reads the record.
        FBoxes.push_back({Box->icon(), Box->windowTitle(), Box->text(),
                          static_cast<int>(Box->buttons().size()), Box->isModal()});
        // Queued: the box is shown before its loop runs, and the loop is what this call must end.
        QMetaObject::invokeMethod(
            Box,
            [Box] {
                if (QAbstractButton *Ok = Box->button(QMessageBox::Ok))
                    Ok->click();
                else
                    Box->reject();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(Watched, Event);
}

} // namespace velmora::testing
