// A browser-like window for the mode-choice tests (run it with "-name chromium"): its first
// text field is the address bar, its second, focused, holds a selected text. It answers the
// accessibility bus late when told to: after "stall MS" on its standard input, the next
// read of its address (the window's state, asked first, then the address bar's text) is
// answered MS milliseconds after its first question: the address bar's read holds the
// program until then. Commands, one per line: "address URL", "select TEXT" (the field's
// whole text, selected), "stall MS".
// Prints "ready" once its field has the focus, "armed" for each stall command, "stalled"
// and "answering" around a stall, and "text:<value>" whenever the field changes.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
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
QElapsedTimer sinceFirstQuestion; // of the armed read

// The window's state: the first question of a read of the address.
void questionAsked()
{
    if (stallMs > 0 && !sinceFirstQuestion.isValid())
        sinceFirstQuestion.start();
}

void stallWhenArmed()
{
    if (const int ms = stallMs.exchange(0); ms > 0) {
        say(QStringLiteral("stalled"));
        const qint64 asked = sinceFirstQuestion.isValid() ? sinceFirstQuestion.elapsed() : 0;
        QThread::msleep(ulong(std::max<qint64>(0, ms - asked)));
        sinceFirstQuestion.invalidate();
        say(QStringLiteral("answering"));
    }
}

class WindowInterface : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Window)
    {
    }
    QAccessible::State state() const override
    {
        questionAsked();
        return QAccessibleWidget::state();
    }
};

// The address bar: a read-only text field whose text reads stall once when armed.
class AddressBar : public QWidget {
public:
    using QWidget::QWidget;
    QString address;
    QSize sizeHint() const override { return {400, 24}; }
};

class AddressBarInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AddressBarInterface(AddressBar* bar)
        : QAccessibleWidget(bar, QAccessible::EditableText)
        , bar_(bar)
    {
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Address and search bar");
        if (t == QAccessible::Value) {
            stallWhenArmed();
            return bar_->address;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        return s;
    }
    QString text(int start, int end) const override
    {
        stallWhenArmed();
        return bar_->address.mid(start, end - start);
    }
    int characterCount() const override
    {
        stallWhenArmed();
        return int(bar_->address.size());
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = int(bar_->address.size());
        return QString();
    }

private:
    AddressBar* bar_;
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (auto* bar = dynamic_cast<AddressBar*>(object))
        return new AddressBarInterface(bar);
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("ModeChoiceWindow"))
        return new WindowInterface(static_cast<QWidget*>(object));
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
    auto* address = new AddressBar(&window);
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Message"));
    layout->addWidget(address);
    layout->addWidget(field);
    window.resize(600, 100);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });

    auto run = [&](const QString& command) {
        const QString argument = command.section(QLatin1Char(' '), 1);
        if (command.startsWith(QLatin1String("address "))) {
            address->address = argument;
        } else if (command.startsWith(QLatin1String("select "))) {
            field->setText(argument);
            field->selectAll();
            window.activateWindow();
            field->setFocus();
        } else if (command.startsWith(QLatin1String("stall "))) {
            sinceFirstQuestion.invalidate();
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
