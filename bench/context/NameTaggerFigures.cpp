// The name tagger's figures, printed by bench_context before its timings: precision and
// recall of the names over the table of window lines the tests hold them to, and over
// windows made as the bench's served windows are (groups of 100 labels, each naming a
// person and a user name); the time the first tagging took (the word lists load then)
// and the resident memory it added. Words are scored one by one, without the user names,
// which are no work of the tagger. Runs as the application object is made, in the bench's
// own process only (not in the windows it serves).
#include "../../tests/context/WindowNameLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

namespace {

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A window of the given number of elements with the texts of the bench's served window.
std::shared_ptr<UITree> generatedWindow(int elements)
{
    int id = 0;
    auto element = [&id](const char* role) {
        return std::make_shared<UIElement>(AccessibleElement(), QStringLiteral("G%1").arg(++id),
                                           QString::fromLatin1(role), QRectF(0, 0, 128, 8));
    };
    auto window = element("AXWindow");
    window->title = QStringLiteral("Generated %1").arg(elements);
    auto tree = UITree::create(window);
    int made = 0;
    for (int g = 0; made < elements; ++g) {
        auto group = element("AXGroup");
        tree->addChild(group, *window);
        ++made;
        for (int i = 0; i < 100 && made < elements; ++i, ++made) {
            auto label = element("AXStaticText");
            label->value = QStringLiteral("Row %1 of group %2 mentions Alice Johnson and @bob%3.").arg(i).arg(g).arg(g);
            tree->addChild(label, *group);
        }
    }
    auto edit = element("AXTextField");
    edit->value = QStringLiteral("Draft");
    tree->addChild(edit, *window);
    return tree;
}

void printNameTaggerFigures()
{
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(QLatin1String("--serve")))
            return;
    const double memoryBefore = residentMB();
    QElapsedTimer first;
    first.start();
    windownames::namesShown(QStringLiteral("Lunch with Alice Smith"));
    const double firstMs = double(first.nsecsElapsed()) / 1e6;
    const double memoryAfter = residentMB();

    windownames::Agreement table;
    for (const windownames::Line& line : windownames::lines())
        table.add(windownames::taggedWords(windownames::namesShown(QString::fromUtf8(line.text))),
                  windownames::taggedWords(line.names));
    std::printf("name tagger: the first tagging %.1f ms (the word lists load), %.1f MB resident added\n", firstMs,
                memoryAfter - memoryBefore);
    std::printf("name tagger over %zu window lines: precision %.3f, recall %.3f (%lld found, %lld wrong, %lld "
                "missed)\n",
                windownames::lines().size(), table.precision(), table.recall(), qlonglong(table.found),
                qlonglong(table.wrong), qlonglong(table.missed));
    for (int elements : {5000, 50000}) {
        const auto tree = generatedWindow(elements);
        QElapsedTimer t;
        t.start();
        const QStringList names = AxManager::namesInWindow(*tree, QStringLiteral("Generated"));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        windownames::Agreement generated;
        generated.add(windownames::taggedWords(names), {"Alice", "Johnson"});
        std::printf("name tagger over a generated window of %d elements: precision %.3f, recall %.3f, %.1f ms\n",
                    elements, generated.precision(), generated.recall(), ms);
    }
    std::fflush(stdout);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(printNameTaggerFigures)
