// A window with one focused text field, for the dictation tests. Prints "ready" once the
// field has focus, "text:<value>" whenever the field changes and "clipboard:<text>"
// whenever the clipboard changes. The first argument, if any, is put on the clipboard.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

namespace {
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("sayloft-e2e-field"));
    field.resize(600, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) { say(QStringLiteral("text:") + text); });
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged,
                     [] { say(QStringLiteral("clipboard:") + QApplication::clipboard()->text()); });
    if (argc > 1)
        QApplication::clipboard()->setText(QString::fromLocal8Bit(argv[1]));
    field.show();
    field.activateWindow();
    field.setFocus();
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&field, poll] {
        if (field.hasFocus() && field.isActiveWindow()) {
            say(QStringLiteral("ready"));
            poll->stop();
        } else {
            field.activateWindow();
        }
    });
    poll->start(50);
    return app.exec();
}
