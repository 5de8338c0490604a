#pragma once
// A window's controls as the window tests reach them: by object name, clicked with the mouse, walked
// with Tab, read by a screen reader and measured against their captions.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

namespace velmora::testing {

// The control of Window named Name, of class T; a test that names a missing one fails with its name.
template <class T> T &Control(const QWidget &Window, const char *Name) {
    T *Found = Window.findChild<T *>(QString::fromLatin1(Name));
    if (!Found)
        throw std::runtime_error(std::string("no control ") + Name);
    return *Found;
}

// A left click in the button's middle, as the user makes it: the button must be visible and enabled.
void Click(QAbstractButton &Button);

// Return and the keypad's Enter on the focused button click it, once each; with a modifier they are
// other keys and click nothing.
void ExpectEnterClicks(QAbstractButton &Button);

// Where Tab goes from From: the next control in Window's focus chain that takes focus by Tab.
QWidget &NextTabStop(QWidget &From, const QWidget &Window);

// Tab leads through the controls named in Order, from the first to the last.
void ExpectTabOrder(QWidget &Window, std::initializer_list<const char *> Order);

// What a screen reader reads of a control: its name, and its description where one is given.
struct TAccessibleTexts {
    const char *Control;
    const char *Name;
    const char *Description = nullptr; // not checked when null
};

// Each control in Rows reads as its row says, and Rows names every control of the window.
void ExpectAccessibleTexts(QWidget &Window, std::span<const TAccessibleTexts> Rows);

// The text of every label fits the label's contents in the font it is drawn with, on whatever system
// the test runs and with whatever face was found there.
void ExpectEveryCaptionFits(const QWidget &Window);

} // namespace velmora::testing
