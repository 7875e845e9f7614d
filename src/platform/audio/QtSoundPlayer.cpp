/*
 * Turns a location string into a URL that QSoundEffect accepts and returns the effect as a handle
 * owned by the caller; the player itself keeps no state between loads.
 */
#include "platform/audio/SoundPlayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace {

class QtSoundEffect final : public SoundEffect {
public:
    explicit QtSoundEffect(const QUrl& url) { effect_.setSource(url); }
    void play(float volume) override
    {
        effect_.setVolume(qBound(0.0f, volume, 1.0f));
        effect_.play();
    }

private:
    QSoundEffect effect_;
};

class QtSoundPlayer final : public SoundPlayer {
public:
    std::unique_ptr<SoundEffect> load(const QString& location) override
    {
        QString path = location;
        // QFileInfo knows resources only as ":/x", so the scheme comes off for the existence check
        // and goes back on for the URL.
        if (path.startsWith(QLatin1String("qrc:")))
            path = path.mid(3); // "qrc:/x" -> ":/x"
        if (!QFileInfo::exists(path))
            return nullptr;
        // ":/a.wav" becomes "qrc:/a.wav"; a relative file path is resolved against the working
        // directory.
        const QUrl url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                           : QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        return std::make_unique<QtSoundEffect>(url);
    }
};

} // namespace

SoundPlayer& systemSoundPlayer()
{
    static QtSoundPlayer player;
    return player;
}
