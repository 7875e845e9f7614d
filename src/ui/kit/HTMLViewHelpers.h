#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QProcess;

// The helper processes of the HTML views (sayloft-html-view). A view takes a helper when it
// comes into a window and gives it back when it leaves. While keepIdle is on, the helper
// given back stays running, its page emptied and out of any window, and once the helper
// told that it is ready the next view takes it: the web engine starts once for many
// results. Otherwise, and when keepIdle goes off, it is ended. A kept helper that ended
// meanwhile (a crash, its window gone) is replaced by a new one. Main thread.
class HTMLViewHelpers : public QObject {
    Q_OBJECT
public:
    static HTMLViewHelpers& shared();
    ~HTMLViewHelpers() override;

    // The helper program: beside the running program unless set (tests).
    static QString program();
    static void setProgram(const QString& path);

    bool keepsIdle() const { return keepIdle_; }
    // Off ends the idle helper now.
    void setKeepIdle(bool keep);

    // A running helper (the idle one) or a newly started one, parented to owner. Its
    // standard output holds nothing from an earlier view.
    QProcess* take(QObject* owner);
    // The helper is kept idle or ended; the caller has told it to leave its window and
    // dropped its own connections to it.
    void giveBack(QProcess* helper);

    // The idle helper's process id once it is ready for the next view, else 0.
    qint64 idleProcessId() const;
    // Helpers started so far.
    int startCount() const { return startCount_; }

    // Ends a helper: the end of its input ends it, it is killed if it lingers. Never blocks.
    static void end(QProcess* helper);

private:
    explicit HTMLViewHelpers(QObject* parent = nullptr);
    void dropIdle();

    bool keepIdle_ = false;
    QPointer<QProcess> idle_;
    bool idleDetached_ = false;
    QByteArray idleOutput_;
    int startCount_ = 0;
};
