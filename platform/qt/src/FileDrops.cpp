#include "platform/qt/FileDrops.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace velmora {

bool TFileNameEdit::TakeFileDrag(QDropEvent *Event) {
    const QMimeData *Data = Event->mimeData();
    // Without file names the box takes the drag as it would any (dropped text, say).
    if (!Data || !Data->hasUrls())
        return false;
    const QList<QUrl> Urls = Data->urls();
    if (Urls.isEmpty() || !Urls.front().isLocalFile()) {
        Event->ignore();
        return true;
    }
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return true;
}

void TFileNameEdit::dragEnterEvent(QDragEnterEvent *Event) {
    if (!TakeFileDrag(Event))
        QLineEdit::dragEnterEvent(Event);
}

void TFileNameEdit::dragMoveEvent(QDragMoveEvent *Event) {
    if (!TakeFileDrag(Event))
        QLineEdit::dragMoveEvent(Event);
}

void TFileNameEdit::dropEvent(QDropEvent *Event) {
    if (!TakeFileDrag(Event)) {
        QLineEdit::dropEvent(Event);
        return;
    }
    TakeFileName(*Event);
}

void TFileNameEdit::TakeFileName(const QDropEvent &Event) {
    // Also the text that a drop of files often carries beside them is left out: only the path counts.
    if (Event.isAccepted())
        setText(QDir::toNativeSeparators(Event.mimeData()->urls().front().toLocalFile()));
}

void TFileNameEdit::TakeFileDropsOn(QWidget &Area) {
    FDropArea = &Area;
    Area.setAcceptDrops(true);
    Area.installEventFilter(this);
}

bool TFileNameEdit::eventFilter(QObject *Watched, QEvent *Event) {
    if (Watched != FDropArea)
        return QLineEdit::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Enter and move events are kinds of drop events.
        auto *Drop = static_cast<QDropEvent *>(Event);
        if (!TakeFileDrag(Drop))
            Drop->ignore();
        else if (Event->type() == QEvent::Drop)
            TakeFileName(*Drop);
        return true;
    }
    default:
        return QLineEdit::eventFilter(Watched, Event);
    }
}

} // namespace velmora
