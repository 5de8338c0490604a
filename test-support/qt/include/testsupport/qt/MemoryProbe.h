#pragma once
// velmora_memory_probe run on a program of this build: whether another process of the user, started
// beside it, is kept out of its memory once it has started (and may still wait for it and end it).

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

// The probe's exit status (0: kept out; it says why otherwise), or -1 when it did not end by itself.
// The probe and the program are named relative to this test program's folder.
inline int ProbeMemoryOf(const QString &ProbeFromTests, const QString &ProgramFromTests,
                         const QStringList &Arguments) {
    const QString Folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    QProcess Probe;
    Probe.setProcessChannelMode(QProcess::ForwardedChannels);
    Probe.start(Folder + ProbeFromTests, QStringList{Folder + ProgramFromTests} + Arguments);
    if (!Probe.waitForFinished(180000) || Probe.exitStatus() != QProcess::NormalExit)
        return -1;
    return Probe.exitCode();
}
