#pragma once
// File names by drag and drop: a file dragged from a file manager onto the box becomes its name.

#include <QLineEdit>

namespace velmora {

// A single-line box for a file name. A drop of files replaces its text with the first file's local
// path, in this system's notation; a drop whose first item is not a local file (a web address, say)
// is refused and leaves the box as it was. Anything else behaves as in any single-line box.
class TFileNameEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // Files dropped anywhere on Area (a window) that no control of it takes for itself come to this
    // box as a drop on it does; anything else dropped there (text, a web address) is refused. The
    // controls that take no drops (labels, buttons, a box that refuses them) leave theirs to Area.
    void TakeFileDropsOn(QWidget &Area);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    // True when Event carries file names, and then accepted or refused here.
    bool TakeFileDrag(QDropEvent *Event);
    void TakeFileName(const QDropEvent &Event);

    QWidget *FDropArea = nullptr;
};

} // namespace velmora
