#pragma once
// Drags as a file manager or another program makes them, for the windows' tests.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

// What a drag carries: a file as text/uri-list with its name as text beside it, as file managers
// send it; a text; a web address.
inline void PutFile(QMimeData &Data, const QString &Path) {
    Data.setUrls({QUrl::fromLocalFile(Path)});
    Data.setText(Path);
}

// Carried over Target's centre and dropped there, through Target's window: the window hands each event
// to the control under the pointer that takes drops, or to the nearest of its parents that does, as
// for a drag from another program. True when the drop was taken.
inline bool DropOnWindowAt(QWidget &Target, const QMimeData &Data) {
    QWidget &Window = *Target.window();
    QWindow *Handle = Window.windowHandle();
    const QPoint At = Target.mapTo(&Window, Target.rect().center());
    const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Handle, &Enter);
    QDragMoveEvent Move(At, Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    Move.setAccepted(Enter.isAccepted());
    QApplication::sendEvent(Handle, &Move);
    if (!Enter.isAccepted() || !Move.isAccepted()) {
        QDragLeaveEvent Leave;
        QApplication::sendEvent(Handle, &Leave);
        return false;
    }
    QDropEvent Drop(QPointF(At), Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Handle, &Drop);
    return Drop.isAccepted();
}

// The same events sent to Control itself, past the window's choice of a target (Qt still passes an
// enter or a move that Control does not take on to its parents).
inline void DropOnControl(QWidget &Control, const QMimeData &Data) {
    const QPoint At = Control.rect().center();
    const Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent Enter(At, Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Control, &Enter);
    QDropEvent Drop(QPointF(At), Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Control, &Drop);
}
