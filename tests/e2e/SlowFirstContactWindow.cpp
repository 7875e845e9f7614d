// A window whose accessibility answers come late on first contact, as a program that
// builds its accessibility tree only when first asked: once the window is ready, the
// first question about it over the bus holds the program for the given milliseconds
// (default 5000), so that every answer of that time comes after it. Prints "ready" once
// its field has the focus, "stalled" when the stall begins, "answering" when it ends and
// "text:<value>" whenever the field changes. With --stall-on-text the stall begins at the
// first question about the field's text instead (the window answers the rest at once).
//   e2e_slow_first_contact [STALL_MS] [--stall-on-text]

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

// The field's interface when its text is what is slow: the first question that needs its
// text interface goes through firstContact.
class SlowTextInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit SlowTextInterface(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText)
        , field_(field)
    {
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface) {
            firstContact();
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? field_->text() : QAccessibleWidget::text(t);
    }
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = field_->selectionStart() < 0 ? field_->cursorPosition() : field_->selectionStart();
        *endOffset = *startOffset + int(field_->selectedText().size());
    }
    int selectionCount() const override { return field_->hasSelectedText() ? 1 : 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return field_->cursorPosition(); }
    void setCursorPosition(int position) override { field_->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return field_->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field_->text().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    QLineEdit* field_;
};

bool stallOnText = false;

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    if (!stallOnText && object->objectName() == QLatin1String("SlowWindow"))
        return new SlowWindowInterface(static_cast<QWidget*>(object));
    if (stallOnText && object->objectName() == QLatin1String("SlowField"))
        return new SlowTextInterface(static_cast<QLineEdit*>(object));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument == QLatin1String("--stall-on-text"))
            stallOnText = true;
        else if (argument.toInt() > 0)
            stallMs = argument.toInt();
    }
    QAccessible::installFactory(factory);
    QWidget window;
    window.setObjectName(QStringLiteral("SlowWindow"));
    window.setWindowTitle(QStringLiteral("sayloft-e2e-slow"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("SlowField"));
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
