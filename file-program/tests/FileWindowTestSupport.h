#pragma once
// A fresh window in the test's own scratch folder, made its working folder, with its error display
// captured.

#include "Unit2.h"

#include "testsupport/qt/QtScratchFolder.h"
#include "testsupport/qt/WindowFixture.h"

#include "platform/qt/MessageDisplay.h"
#include "platform/qt/QtStrings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The sample's name the input box starts with, in this system's form ("..\\Samples\\Sample.jpg" on
// Windows).
inline QString InitialInputName() {
    return QDir::toNativeSeparators(QStringLiteral("../Samples/Sample.jpg"));
}

// Temp holds "work", the working folder, and "Samples" beside it, as the build folder has them.
class TFileWindowTest : public velmora::testing::TWindowFixture<TForm2> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(Temp.path()).mkpath(QStringLiteral("work")));
        ASSERT_TRUE(QDir(Temp.path()).mkpath(QStringLiteral("Samples")));
        PreviousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(Temp.filePath(QStringLiteral("work"))));
        TWindowFixture::SetUp();
    }

    void TearDown() override {
        TWindowFixture::TearDown();
        QDir::setCurrent(PreviousDir);
    }

    void SetText(const char *Edit, const QString &Text) { Control<QLineEdit>(Edit).setText(Text); }

    std::vector<std::string> LogLines() {
        const QString Text = Control<QPlainTextEdit>("Memo1").toPlainText();
        std::vector<std::string> Lines;
        if (Text.isEmpty())
            return Lines;
        for (const QString &Line : Text.split(QLatin1Char('\n')))
            Lines.push_back(Line.toStdString());
        return Lines;
    }

    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> Texts;
        for (const velmora::TMessageRequest &R : Shown) {
            EXPECT_EQ(R.Icon, velmora::TMessageIcon::Error);
            EXPECT_EQ(velmora::UnicodeToUtf8(R.Caption), "Velmora");
            Texts.push_back(velmora::UnicodeToUtf8(R.Text));
        }
        return Texts;
    }

    // Deterministic bytes that no chunk boundary lines up with by chance.
    static QByteArray SampleBytes(int Count) {
        QByteArray Bytes(Count, '\0');
        unsigned State = 12345u;
        for (char &B : Bytes) {
            State = State * 1103515245u + 12345u;
            B = static_cast<char>(State >> 16);
        }
        return Bytes;
    }

    static void WriteFile(const QString &Name, const QByteArray &Bytes) {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(File.write(Bytes), Bytes.size());
    }

    static QByteArray ReadFile(const QString &Name) {
        QFile File(Name);
        if (!File.open(QIODevice::ReadOnly))
            return QByteArray("<unreadable>");
        return File.readAll();
    }

    velmora::testing::TQtScratchFolder Temp;
    QString PreviousDir;
};
