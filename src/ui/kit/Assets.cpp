/*
 * Finds SVG drawings by name in the resource folder and renders them to images for C++ callers and
 * for QML. Fixed images must be listed in a name table, while symbols are found by their file
 * prefix, tinted by editing the SVG text before rendering, and looked up in the desktop icon theme
 * when no file of that name opens. The two image providers are thin adapters that turn a QML id
 * into a name, colour and size and pass it to these lookups. A failed lookup ends in a null image
 * or an empty URL, not an exception.
 */
#include "ui/kit/Assets.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace {

// The leading colon lets QFile and QDir read the folder directly, and imageUrl puts "qrc" in front
// to form a URL. Names are appended as they are, so the final slash is needed.
const QString kIconFolder = QStringLiteral(":/Sayloft/Kit/icons/");

// Symbols we do not draw ourselves, mapped to freedesktop icon names.
const QHash<QString, QString>& themeTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("ellipsis"), QStringLiteral("view-more-horizontal-symbolic")},
        {QStringLiteral("clock"), QStringLiteral("document-open-recent-symbolic")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic")},
        {QStringLiteral("lock"), QStringLiteral("changes-prevent-symbolic")},
    };
    return table;
}

QImage renderSvg(QByteArray svg, const QSize& size)
{
    // A broken SVG yields a null image, which callers can tell from a blank drawing.
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    // Drawn at its own shape, centred, when the size asked for has another.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing it also keeps the margins transparent when the
    // drawing's shape differs from the requested one.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

QSize sizeOr(const QSize& requested, int fallback)
{
    // Width and height fall back separately, and a missing height follows a given width. With a
    // fallback of 16, a request of 40 by 0 becomes 40 by 40, 0 by 40 becomes 16 by 40, and an
    // unset size becomes 16 by 16.
    return QSize(requested.width() > 0 ? requested.width() : fallback,
                 requested.height() > 0 ? requested.height() : (requested.width() > 0 ? requested.width() : fallback));
}

} // namespace

const QStringList& Assets::imageNames()
{
    static const QStringList names{
        AssetName::applicationIcon,
        AssetName::discordLogo,
        AssetName::icon,
        AssetName::iconComplete,
        AssetName::iconLoading,
        AssetName::iconRecording,
        AssetName::iconWorking,
        AssetName::onboardingAccessibility,
        AssetName::onboardingAppIcon,
        AssetName::onboardingAppMenu,
        AssetName::providerLogoAnthropic,
        AssetName::providerLogoDeepgram,
        AssetName::providerLogoGroq,
        AssetName::providerLogoOllama,
        AssetName::providerLogoOpenAI,
        AssetName::providerLogoSayloft,
    };
    return names;
}

bool Assets::hasImage(const QString& name)
{
    // The table is asked first because the folder also holds symbol files: "symbol-pencil" is not
    // an image name even if its file exists.
    return imageNames().contains(name) && QFile::exists(kIconFolder + name + QStringLiteral(".svg"));
}

QUrl Assets::imageUrl(const QString& name)
{
    if (!hasImage(name)) {
        qCCritical(lcUi).noquote() << "Missing image asset" << name;
        return {};
    }
    return QUrl(QStringLiteral("qrc") + kIconFolder + name + QStringLiteral(".svg"));
}

QUrl ImageResource::url() const
{
    return Assets::imageUrl(name);
}

QImage ImageResource::image(const QSize& size) const
{
    // Unlike url, an unknown name gives a null image here without a log line.
    if (!Assets::hasImage(name))
        return {};
    QFile file(kIconFolder + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return renderSvg(file.readAll(), sizeOr(size, 32));
}

size_t qHash(const ImageResource& resource, size_t seed)
{
    // Hashes the same field that equality compares, so equal handles land in the same bucket of a
    // QHash or QSet.
    return qHash(resource.name, seed);
}

QStringList Assets::symbolNames()
{
    QStringList names;
    const QString prefix = QStringLiteral("symbol-");
    QDir dir(kIconFolder);
    // The name is what remains between the 7-character prefix and the 4-character ".svg":
    // "symbol-pencil.svg" has 17 characters, so mid(7, 6) gives "pencil".
    for (const QString& file : dir.entryList({QStringLiteral("symbol-*.svg")}, QDir::Files, QDir::Name))
        names << file.mid(prefix.size(), file.size() - prefix.size() - 4);
    return names;
}

bool Assets::hasOwnSymbol(const QString& name)
{
    return QFile::exists(kIconFolder + QStringLiteral("symbol-") + name + QStringLiteral(".svg"));
}

QString Assets::themeIconName(const QString& symbol)
{
    return themeTable().value(symbol);
}

QImage Assets::symbolImage(const QString& name, const QColor& color, const QSize& size)
{
    const QSize target = sizeOr(size, 16);
    QFile file(kIconFolder + QStringLiteral("symbol-") + name + QStringLiteral(".svg"));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        // The knockout stroke (a check on a filled disc) contrasts with the tint.
        const bool lightTint = color.lightnessF() > 0.6;
        // Matches this exact attribute text; a stroke written in another way keeps its own colour.
        // A grey of #cccccc has lightness 0.8 and gets a black stroke, while pure yellow has 0.5
        // and keeps white.
        svg.replace("stroke=\"#fff\" stroke-width=\"2.2\" class=\"knockout\"",
                    lightTint ? "stroke=\"#000\" stroke-width=\"2.2\"" : "stroke=\"#fff\" stroke-width=\"2.2\"");
        // HexRgb leaves out alpha, so the symbol is first drawn opaque. The finished image is then
        // faded as a whole, which keeps overlapping shapes from showing through each other.
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        QImage image = renderSvg(svg, target);
        if (!image.isNull() && color.alphaF() < 1.0) {
            QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter p(&faded);
            p.setOpacity(color.alphaF());
            p.drawImage(0, 0, image);
            // Painting on faded has to end before image takes it over.
            p.end();
            image = faded;
        }
        // Once the symbol's own file opens, the theme is not tried, even if the SVG turns out to
        // be invalid and the image is null.
        return image;
    }
    const QString themeName = themeIconName(name);
    // Asking for the icon first lets a name absent from the installed theme reach the log line and
    // the null image below.
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName).pixmap(target).toImage();
    qCDebug(lcUi).noquote() << "No drawing for symbol" << name;
    return {};
}

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const int q = id.indexOf(u'?');
    const QString name = q < 0 ? id : id.left(q);
    QColor color(Qt::black);
    if (q >= 0) {
        const QUrlQuery query(id.mid(q + 1));
        QString c = query.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded);
        // Accepts the digits with or without the hash sign, so "ff0000" and "#ff0000" give the
        // same red. A missing or malformed colour leaves the symbol black.
        if (!c.startsWith(u'#'))
            c.prepend(u'#');
        if (QColor::isValidColorName(c))
            color = QColor::fromString(c);
    }
    QImage image = Assets::symbolImage(name, color, requestedSize);
    // Reports the size really drawn, which includes the fallback when no size was requested, and 0
    // by 0 for a null image.
    if (size)
        *size = image.size();
    return image;
}

AssetImageProvider::AssetImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage AssetImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The whole id is the name; no query part is split off as it is for symbols.
    QImage image = ImageResource{id}.image(requestedSize);
    if (size)
        *size = image.size();
    return image;
}
