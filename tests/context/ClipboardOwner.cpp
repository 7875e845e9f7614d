// Holds the clipboard as a program a user copied from: plain text, HTML and a PNG image,
// each the bytes of a file. Prints "owned" once the X server names it the owner, and keeps
// serving until it is ended. Arguments: the text file, the HTML file, the PNG file.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cstdio>

namespace {
QByteArray contents(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 4)
        return 2;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), contents(argv[1]));
    data->setData(QStringLiteral("text/html"), contents(argv[2]));
    data->setData(QStringLiteral("image/png"), contents(argv[3]));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(0, [] {
        std::printf(QGuiApplication::clipboard()->ownsClipboard() ? "owned\n" : "refused\n");
        std::fflush(stdout);
    });
    return app.exec();
}
