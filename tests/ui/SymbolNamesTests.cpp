// Every symbol the interface names has artwork: the names written in its QML, and the
// names its C++ hands to QML (the download view's faces, the model cards' states, the
// mode templates' icons, the settings tabs' icons and History's display modes).
#include "models/Model.h"
#include "modes/ModeListModel.h"
#include "modes/ModeTemplates.h"
#include "ui/history/HistoryDisplay.h"
#include "ui/kit/Assets.h"
#include "ui/models/ModelCards.h"
#include "ui/modes/ModelDownloadViewModel.h"
#include "ui/settings/SettingsTabs.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Every symbol name written in the interface's QML: the literals given to a SymbolImage's
// or a HistorySymbol's name, to a `symbol:` property, and in "image://symbol/<name>"
// addresses. Each name maps to the first file naming it.
QMap<QString, QString> symbolNamesInQml()
{
    static const QRegularExpression symbolElement(QStringLiteral(R"re(\b(SymbolImage|HistorySymbol)\s*\{)re"));
    static const QRegularExpression nameBinding(QStringLiteral(R"re(\bname\s*:([^;}\n]*))re"));
    static const QRegularExpression symbolBinding(QStringLiteral(R"re(\bsymbol\s*:([^;}\n]*))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    static const QRegularExpression address(QStringLiteral(R"re(image://symbol/([a-z0-9.]+))re"));
    QMap<QString, QString> names;
    const auto take = [&](const QString& expression, const QString& file) {
        for (const auto& m : literal.globalMatch(expression))
            names.insert(m.captured(1), names.value(m.captured(1), file));
    };
    const QString root = QStringLiteral(SAYLOFT_SOURCE_DIR "/src/ui");
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString relative = path.mid(root.size() + 1);
        int depth = 0;
        QList<int> symbolDepths; // brace depths at which symbol elements open
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line.contains(symbolElement))
                symbolDepths << depth;
            if (!symbolDepths.isEmpty())
                for (const auto& m : nameBinding.globalMatch(line))
                    take(m.captured(1), relative);
            for (const auto& m : symbolBinding.globalMatch(line))
                take(m.captured(1), relative);
            for (const auto& m : address.globalMatch(line))
                names.insert(m.captured(1), names.value(m.captured(1), relative));
            depth += line.count(u'{') - line.count(u'}');
            while (!symbolDepths.isEmpty() && depth <= symbolDepths.last())
                symbolDepths.removeLast();
        }
    }
    return names;
}

int paintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}

// A download state the test sets: one model, its progress.
class SetProgress final : public ModelDownloadSource {
public:
    std::optional<Model> model(const QString&) const override { return Model::small(); }
    double progress(const QString&) const override { return value; }
    void download(const QString&) override { }
    void cancel(const QString&) override { }
    double value = 0;
};

// The names the C++ hands over, each with where it comes from.
QMap<QString, QString> symbolNamesFromCpp()
{
    QMap<QString, QString> names;
    SetProgress source;
    ModelDownloadViewModel download;
    download.setSource(&source);
    download.setModelID(QStringLiteral("small"));
    for (const double p : {0.0, 0.5, 1.0}) {
        source.value = p;
        names.insert(download.symbol(), QStringLiteral("download view at %1").arg(p));
        names.insert(ModelCards::symbolName(p), QStringLiteral("model card at %1").arg(p));
    }
    for (const ModeConfiguration& t : modeTemplates())
        names.insert(t.icon, QStringLiteral("template ") + t.name);
    names.insert(ModeTemplateListModel::templateIcon(QStringLiteral("no such template")), "template fallback");
    for (const SettingsViewTab& tab : SettingsViewTab::tabs())
        names.insert(tab.icon, QStringLiteral("settings tab ") + tab.id);
    names.insert(SettingsViewTab::history().icon, QStringLiteral("settings tab history"));
    for (const DisplayMode mode : {DisplayMode::Voice, DisplayMode::Speakers, DisplayMode::Ai})
        names.insert(HistoryDisplay::icon(mode), QStringLiteral("history display mode"));
    return names;
}

} // namespace

TEST(SymbolNames, EverySymbolTheInterfaceNamesPaintsPixels)
{
    const QMap<QString, QString> fromQml = symbolNamesInQml();
    const QMap<QString, QString> fromCpp = symbolNamesFromCpp();
    // The scans themselves: names from each way of writing or handing over a symbol.
    for (const char* known :
         {"chevron.left", "xmark.circle.fill", "chevron.up", "chevron.down", "checkmark.circle", "doc.on.doc", "trash"})
        EXPECT_TRUE(fromQml.contains(QString::fromLatin1(known))) << known;
    for (const char* known : {"arrow.down.circle.fill", "stop.circle", "minus.circle", "gear", "waveform", "sparkle"})
        EXPECT_TRUE(fromCpp.contains(QString::fromLatin1(known))) << known;
    for (const QMap<QString, QString>* names : {&fromQml, &fromCpp})
        for (auto it = names->cbegin(); it != names->cend(); ++it) {
            ASSERT_FALSE(it.key().isEmpty()) << it.value().toStdString() << " names no symbol";
            const QImage image = Assets::symbolImage(it.key(), Qt::black, QSize(24, 24));
            EXPECT_GT(paintedPixels(image), 12)
                << it.key().toStdString() << " (" << it.value().toStdString() << ") has no artwork";
        }
}
