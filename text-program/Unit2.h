#pragma once
// The text program's window: encrypts the first box's text into the hexadecimal form of a container in
// the second box, decrypts that back into the third and says whether the third now matches the first.

#include "Memo.h"

#include "platform/qt/Forms.h"
#include "platform/qt/PasswordEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TForm2 : public velmora::TForm {
    Q_OBJECT

public:
    TForm2();

    void Button1Click(); // Encrypt
    void Button2Click(); // Decrypt

private:
    // Members in this order; Qt children that are members leave their parent before it is destroyed.
    QPushButton Button1{this};
    TMemo Memo1{this};
    QPushButton Button2{this};
    TMemo Memo2{this};
    TMemo Memo3{this};
    // The password setting: shown masked, read afresh by each command, stored nowhere.
    QLabel Label1{this};
    velmora::TPasswordEdit EditPassword{this};
};
