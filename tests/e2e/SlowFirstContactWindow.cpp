// A window whose accessibility answers come late on first contact, as a program that
// builds its accessibility tree only when first asked: once the window is ready, the
// first question about it over the bus holds the program for the given milliseconds
// (default 5000), so that every answer of that time comes after it. Prints "ready" once
// its field has the focus, "stalled" when the stall begins, "answering" when it ends and
// "text:<value>" whenever the field changes. With --stall-on-text the stall begins at the
// first question about the field's text instead (the window answers the rest at once).
// With --window-after-paste MS nothing stalls: the program shows no window on the bus
// until MS after its field's text first changed ("window" when it shows it).
//   e2e_slow_first_contact [STALL_MS] [--stall-on-text] [--window-after-paste MS]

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

int windowAfterPasteMs = -1; // none: the window is on the bus all the time
bool windowShown = true;

// The field's interface when its text is what is slow: the first question that needs its
// text interface goes through firstContact. While the window is not shown on the bus the
// field tells no focus either.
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
        s.focused = s.focused && windowShown;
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

// The application as the bus sees it: without its windows while windowShown is false.
class HidingApplication : public QAccessibleApplication {
public:
    int childCount() const override { return windowShown ? QAccessibleApplication::childCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return windowShown ? QAccessibleApplication::child(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return windowShown ? QAccessibleApplication::indexOfChild(child) : -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return windowShown ? QAccessibleApplication::focusChild() : nullptr;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    Q_UNUSED(className);
    const bool hiding = windowAfterPasteMs >= 0;
    if (object && object == qApp && hiding)
        return new HidingApplication;
    if (!object || !object->isWidgetType())
        return nullptr;
    if (!stallOnText && !hiding && object->objectName() == QLatin1String("SlowWindow"))
        return new SlowWindowInterface(static_cast<QWidget*>(object));
    if ((stallOnText || hiding) && object->objectName() == QLatin1String("SlowField"))
        return new SlowTextInterface(static_cast<QLineEdit*>(object));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--stall-on-text"))
            stallOnText = true;
        else if (arguments[i] == QLatin1String("--window-after-paste") && i + 1 < arguments.size())
            windowAfterPasteMs = arguments[++i].toInt();
        else if (arguments[i].toInt() > 0)
            stallMs = arguments[i].toInt();
    }
    windowShown = windowAfterPasteMs < 0;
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
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
        say(QStringLiteral("text:") + text);
        if (!windowShown && windowAfterPasteMs >= 0)
            QTimer::singleShot(windowAfterPasteMs, [] {
                windowShown = true;
                say(QStringLiteral("window"));
            });
    });
    window.show();
    window.activateWindow();
    field->setFocus();
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&window, field, poll] {
        if (field->hasFocus() && window.isActiveWindow()) {
            poll->stop();
            // What the toolkit asks of the window itself while it settles is not a contact.
            QTimer::singleShot(500, [] {
                armed = windowAfterPasteMs < 0; // nothing stalls while the window hides
                say(QStringLiteral("ready"));
            });
        } else {
            window.activateWindow();
        }
    });
    poll->start(50);
    return app.exec();
}
