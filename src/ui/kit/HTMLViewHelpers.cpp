/*
 * Hands out helper processes and takes them back, keeping at most one running idle process so that
 * a later caller can skip the start. A returned process waits in idle_ with idleDetached_ false
 * until a line of its output says "detached" is true; only then does take() pass it on. Processes
 * that are not reused go through end(), which closes their input and leaves the deletion to the
 * event loop. Before a process changes hands, the handlers connected here are removed, so they
 * cannot consume output meant for its next owner.
 */
#include "ui/kit/HTMLViewHelpers.h"

#include "core/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

namespace {

QString& programOverride()
{
    static QString path;
    return path;
}

// A helper that does not leave within this time after its input closed is ended.
constexpr int kExitGraceMs = 3000;

// A process that is still starting counts as running too, so it can be given back before it is up.
bool running(const QProcess* helper)
{
    return helper && helper->state() != QProcess::NotRunning;
}

} // namespace

HTMLViewHelpers::HTMLViewHelpers(QObject* parent)
    : QObject(parent)
{
}

HTMLViewHelpers::~HTMLViewHelpers()
{
    // Never killed and waited for here: the closed input ends it, as does the program's exit.
    if (QProcess* helper = idle_.data()) {
        disconnect(helper, nullptr, this, nullptr);
        // Without a parent it survives this object; destroying a QProcess whose program still runs
        // would kill it and block until it has finished.
        helper->setParent(nullptr);
        helper->closeWriteChannel();
    }
}

HTMLViewHelpers& HTMLViewHelpers::shared()
{
    static HTMLViewHelpers* helpers = [] {
        auto* h = new HTMLViewHelpers(QCoreApplication::instance());
        // At the program's end the idle helper goes too (the end of its input ends it).
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, h, [h] { h->setKeepIdle(false); });
        return h;
    }();
    return *helpers;
}

QString HTMLViewHelpers::program()
{
    if (!programOverride().isEmpty())
        return programOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sayloft-html-view"));
}

void HTMLViewHelpers::setProgram(const QString& path)
{
    programOverride() = path;
}

void HTMLViewHelpers::setKeepIdle(bool keep)
{
    keepIdle_ = keep;
    if (!keep)
        dropIdle();
}

QProcess* HTMLViewHelpers::take(QObject* owner)
{
    // An idle helper that has not yet answered "detached" is not waited for: dropIdle() below ends
    // it and a new one is started.
    if (QProcess* helper = idle_.data(); helper && running(helper) && idleDetached_) {
        idle_.clear();
        disconnect(helper, nullptr, this, nullptr);
        helper->setParent(owner);
        return helper;
    }
    dropIdle();
    auto* helper = new QProcess(owner);
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->start(program(), {});
    ++startCount_;
    return helper;
}

void HTMLViewHelpers::giveBack(QProcess* helper)
{
    if (!helper)
        return;
    // Only one helper is kept: a second one given back while the first still runs is ended.
    if (!keepIdle_ || !running(helper) || (idle_ && running(idle_))) {
        end(helper);
        return;
    }
    dropIdle();
    helper->setParent(this);
    idle_ = helper;
    idleDetached_ = false;
    idleOutput_.clear();
    // Usable again once it answers that its page left the window (see HTMLViewPeer).
    connect(helper, &QProcess::readyReadStandardOutput, this, [this, helper] {
        idleOutput_ += helper->readAllStandardOutput();
        // Output arrives in arbitrary pieces: after {"detached":true}, a newline and {"he, the
        // first line is parsed and {"he stays until its own newline comes.
        for (qsizetype end; (end = idleOutput_.indexOf('\n')) >= 0;) {
            const QJsonObject answer = QJsonDocument::fromJson(idleOutput_.left(end)).object();
            idleOutput_.remove(0, end + 1);
            if (answer.value(QLatin1String("detached")).toBool())
                idleDetached_ = true;
        }
        if (idleOutput_.size() > 64 * 1024)
            idleOutput_.clear();
    });
    connect(helper, &QProcess::finished, this, [this, helper](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            qCWarning(lcUi).noquote() << "The idle HTML view ended unexpectedly (exit" << code << ")";
        if (idle_ == helper)
            idle_.clear();
        helper->deleteLater();
    });
}

qint64 HTMLViewHelpers::idleProcessId() const
{
    return idle_ && idleDetached_ && idle_->state() == QProcess::Running ? idle_->processId() : 0;
}

void HTMLViewHelpers::dropIdle()
{
    if (QProcess* helper = idle_.data()) {
        idle_.clear();
        disconnect(helper, nullptr, this, nullptr);
        end(helper);
    }
}

void HTMLViewHelpers::end(QProcess* helper)
{
    if (!running(helper)) {
        helper->deleteLater();
        return;
    }
    // The process object outlives its owner until the helper has left, without blocking
    // the event loop.
    helper->setParent(nullptr);
    // Connected before the input is closed, so the exit that this causes cannot be missed.
    QObject::connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
    // With the helper as context object, the timer lapses if the helper has left and been deleted
    // within the grace time.
    QTimer::singleShot(kExitGraceMs, helper, [helper] {
        qCWarning(lcUi).noquote() << "The HTML view did not end on its own; it is killed";
        helper->kill();
    });
    helper->closeWriteChannel();
}
