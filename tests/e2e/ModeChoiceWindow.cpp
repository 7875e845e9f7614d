// A browser-like window for the mode-choice tests (run it with "-name chromium"): its first
// text field is the address bar, its second, focused, holds a selected text. It answers the
// accessibility bus late when told to: after "stall MS" on its standard input, the next
// question whether the window is active holds the program for MS milliseconds. Commands,
// one per line: "address URL", "select TEXT" (the field's whole text, selected), "stall MS".
// Prints "ready" once its field has the focus, "armed" for each stall command, "stalled"
// and "answering" around a stall, and "text:<value>" whenever the field changes.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

std::atomic<int> stallMs{0};

// The window's interface: its state, which a reader of the active window asks first,
// stalls once when armed.
class StallingWindowInterface : public QAccessibleWidget {
public:
    explicit StallingWindowInterface(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Window)
    {
    }
    QAccessible::State state() const override
    {
        if (const int ms = stallMs.exchange(0); ms > 0) {
            say(QStringLiteral("stalled"));
            QThread::msleep(ulong(ms));
            say(QStringLiteral("answering"));
        }
        return QAccessibleWidget::state();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("ModeChoiceWindow"))
        return new StallingWindowInterface(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QAccessible::installFactory(factory);
    QWidget window;
    window.setObjectName(QStringLiteral("ModeChoiceWindow"));
    window.setWindowTitle(QStringLiteral("sayloft-e2e-mode-choice"));
    auto* layout = new QVBoxLayout(&window);
    auto* address = new QLineEdit(&window);
    address->setAccessibleName(QStringLiteral("Address and search bar"));
    address->setFocusPolicy(Qt::NoFocus);
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Message"));
    layout->addWidget(address);
    layout->addWidget(field);
    window.resize(600, 100);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });

    auto run = [&](const QString& command) {
        const QString argument = command.section(QLatin1Char(' '), 1);
        if (command.startsWith(QLatin1String("address "))) {
            address->setText(argument);
        } else if (command.startsWith(QLatin1String("select "))) {
            field->setText(argument);
            field->selectAll();
            window.activateWindow();
            field->setFocus();
        } else if (command.startsWith(QLatin1String("stall "))) {
            stallMs = argument.toInt();
            say(QStringLiteral("armed"));
        }
    };
    QByteArray pending;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, int(n));
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            run(command);
        }
    });

    window.show();
    window.activateWindow();
    field->setFocus();
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&window, field, poll] {
        if (field->hasFocus() && window.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready"));
        } else {
            window.activateWindow();
        }
    });
    poll->start(50);
    return app.exec();
}
