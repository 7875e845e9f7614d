// A window of another process for the accessibility tests. The first argument picks its
// content: "button" (a focused push button), "label" (a label only: nothing can take
// the focus) or "fields" (two text fields, the first focused). Prints "ready" once the
// window is active; a line "next" on the input moves the focus to the second field.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("fields");
    QWidget window;
    window.setWindowTitle(QStringLiteral("sayloft-test-window"));
    auto* layout = new QVBoxLayout(&window);
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    if (kind == QLatin1String("button")) {
        first = new QPushButton(QStringLiteral("Send"));
        layout->addWidget(first);
    } else if (kind == QLatin1String("label")) {
        layout->addWidget(new QLabel(QStringLiteral("Nothing here takes the focus.")));
    } else {
        first = new QLineEdit(QStringLiteral("first field"));
        layout->addWidget(first);
        second = new QLineEdit(QStringLiteral("second field"));
        layout->addWidget(second);
    }
    window.resize(400, 120);
    window.show();
    window.activateWindow();
    if (first)
        first->setFocus();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line).trimmed() == "next" && second)
            second->setFocus();
    });
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (window.isActiveWindow() && (!first || first->hasFocus())) {
            std::printf("ready\n");
            std::fflush(stdout);
            poll->stop();
        } else {
            window.activateWindow();
        }
    });
    poll->start(50);
    return app.exec();
}
