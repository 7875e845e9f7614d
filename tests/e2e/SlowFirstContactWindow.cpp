// A window whose accessibility answers come late on first contact, as a program that
// builds its accessibility tree only when first asked: once the window is ready, the
// first question about it over the bus holds the program for the given milliseconds
// (default 5000), so that every answer of that time comes after it. Prints "ready" once
// its field has the focus, "stalled" when the stall begins, "answering" when it ends and
// "text:<value>" whenever the field changes.
//   e2e_slow_first_contact [STALL_MS]

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int stallMs = 5000;
bool armed = false;
bool stalled = false;

void firstContact()
{
    if (!armed || stalled)
        return;
    stalled = true;
    say(QStringLiteral("stalled"));
    QThread::msleep(ulong(stallMs));
    say(QStringLiteral("answering"));
}

// The window's interface: every question first goes through firstContact.
class SlowWindowInterface : public QAccessibleWidget {
public:
    explicit SlowWindowInterface(QWidget* w)
        : QAccessibleWidget(w, QAccessible::Window)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        firstContact();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        firstContact();
        return QAccessibleWidget::state();
    }
    QAccessible::Role role() const override
    {
        firstContact();
        return QAccessibleWidget::role();
    }
    int childCount() const override
    {
        firstContact();
        return QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        firstContact();
        return QAccessibleWidget::child(index);
    }
    QRect rect() const override
    {
        firstContact();
        return QAccessibleWidget::rect();
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (object && object->isWidgetType() && object->objectName() == QLatin1String("SlowWindow"))
        return new SlowWindowInterface(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1)
        stallMs = QString::fromLocal8Bit(argv[1]).toInt();
    QAccessible::installFactory(factory);
    QWidget window;
    window.setObjectName(QStringLiteral("SlowWindow"));
    window.setWindowTitle(QStringLiteral("sayloft-e2e-slow"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Message"));
    layout->addWidget(field);
    window.resize(600, 80);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });
    window.show();
    window.activateWindow();
    field->setFocus();
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&window, field, poll] {
        if (field->hasFocus() && window.isActiveWindow()) {
            poll->stop();
            // What the toolkit asks of the window itself while it settles is not a contact.
            QTimer::singleShot(500, [] {
                armed = true;
                say(QStringLiteral("ready"));
            });
        } else {
            window.activateWindow();
        }
    });
    poll->start(50);
    return app.exec();
}
