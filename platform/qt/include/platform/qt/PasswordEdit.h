#pragma once
// The password box of a window: a single-line box that shows a placeholder for each character typed,
// takes no dropped data and leaves no copy of its text in memory when it is wiped.

#include <QLineEdit>

namespace velmora {

class TPasswordEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TPasswordEdit(QWidget *Parent);
    ~TPasswordEdit() override;
    TPasswordEdit(const TPasswordEdit &) = delete;
    TPasswordEdit &operator=(const TPasswordEdit &) = delete;

    // Zeros the memory that holds the box's text, every character it held there included (a string
    // that shares it sees zeros too), and empties the box. Also when the box goes, and when the window
    // that holds it closes (TForm).
    void Wipe();
};

} // namespace velmora
