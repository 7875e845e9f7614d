#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQuick/QQuickImageProvider>

// Names of the application's images. Each is an SVG of our own in the kit's resources.
namespace AssetName {
inline constexpr char applicationIcon[] = "ApplicationIcon";
inline constexpr char discordLogo[] = "DiscordLogo";
inline constexpr char icon[] = "Icon";
inline constexpr char iconComplete[] = "IconComplete";
inline constexpr char iconLoading[] = "IconLoading";
inline constexpr char iconRecording[] = "IconRecording";
inline constexpr char iconWorking[] = "IconWorking";
inline constexpr char onboardingAccessibility[] = "OnboardingAccessibility";
inline constexpr char onboardingAppIcon[] = "OnboardingAppIcon";
inline constexpr char onboardingAppMenu[] = "OnboardingAppMenu";
inline constexpr char providerLogoAnthropic[] = "ProviderLogoAnthropic";
inline constexpr char providerLogoDeepgram[] = "ProviderLogoDeepgram";
inline constexpr char providerLogoGroq[] = "ProviderLogoGroq";
inline constexpr char providerLogoOllama[] = "ProviderLogoOllama";
inline constexpr char providerLogoOpenAI[] = "ProviderLogoOpenAI";
inline constexpr char providerLogoSayloft[] = "ProviderLogoSayloft";
} // namespace AssetName

// A typed handle of one image: equal when the names are equal.
struct ImageResource {
    QString name;
    bool operator==(const ImageResource&) const = default;
    // The image's address in the resources; empty (and logged) for an unknown name.
    QUrl url() const;
    QImage image(const QSize& size) const;
};
size_t qHash(const ImageResource& resource, size_t seed = 0);

namespace Assets {
// Every image name, in table order.
const QStringList& imageNames();
bool hasImage(const QString& name);
QUrl imageUrl(const QString& name);

// Symbols (system symbol names such as "checkmark.circle.fill") drawn as our own
// single-colour SVGs, or else resolved from the installed freedesktop icon theme.
QStringList symbolNames();
bool hasOwnSymbol(const QString& name);
// The freedesktop icon name standing in for a symbol we do not draw ("" when none).
QString themeIconName(const QString& symbol);
// The symbol in the given colour; a null image for a symbol nobody can draw.
QImage symbolImage(const QString& name, const QColor& color, const QSize& size);
} // namespace Assets

// "image://symbol/<name>?color=<#rrggbbaa>" for QML: a symbol tinted in one colour.
// "image://asset/<name>": an image of the table at the requested size.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

class AssetImageProvider : public QQuickImageProvider {
public:
    AssetImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
