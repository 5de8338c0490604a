#pragma once
// A window's captions against its labels: the text of every label fits the label's contents in the
// font it is drawn with, on whatever system the test runs and with whatever face was found there.

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::test {

inline void ExpectEveryCaptionFits(const QWidget &Window) {
    const QList<QLabel *> Labels = Window.findChildren<QLabel *>();
    ASSERT_FALSE(Labels.isEmpty());
    for (const QLabel *Label : Labels) {
        const QFontMetrics Metrics(Label->font());
        EXPECT_LE(Metrics.horizontalAdvance(Label->text()), Label->contentsRect().width())
            << Label->objectName().toStdString() << " \"" << Label->text().toStdString() << "\" in "
            << QFontInfo(Label->font()).family().toStdString() << " " << Label->font().pixelSize() << " px";
    }
}

} // namespace velmora::test
