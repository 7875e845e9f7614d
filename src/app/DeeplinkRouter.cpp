#include "app/DeeplinkRouter.h"

#include "app/Deeplinks.h"
#include "core/Logging.h"
#include "modes/ModeManager.h"

#include <QFileInfo>

namespace sayloft::app {

DeeplinkRouter::DeeplinkRouter(ModeManager& modes, Actions actions)
    : modes_(modes)
    , actions_(std::move(actions))
{
}

void DeeplinkRouter::open(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        const DeeplinkCommand command = parseDeeplink(argument);
        qCDebug(lcApp).noquote() << QStringLiteral("Deeplink url: ") + argument;
        qCDebug(lcApp).noquote() << QStringLiteral("Deeplink action: ") + command.raw;
        switch (command.kind) {
        case DeeplinkCommand::Kind::toggleRecord:
            // A link never starts a recording the user cannot see.
            if (!actions_.isRecording() && !actions_.recordingWindowEnabled()) {
                qCWarning(lcApp).noquote()
                    << "Deeplink: not starting a recording while the recording window is disabled";
                break;
            }
            qCDebug(lcApp).noquote() << "Deeplink: Toggling record";
            actions_.toggleRecording();
            break;
        case DeeplinkCommand::Kind::activateMode: {
            qCInfo(lcApp).noquote() << QStringLiteral("Deeplink: Switching to %1 mode").arg(command.modeKey);
            const QList<Mode> modes = modes_.modes();
            const bool listed = std::any_of(modes.cbegin(), modes.cend(),
                                            [&](const Mode& mode) { return mode.key == command.modeKey; });
            if (!listed) {
                // The key is the link's content: it stays off the system log.
                qCCritical(lcApp).noquote() << "Couldn't find the mode of a deeplink switch";
                qCDebug(lcApp).noquote() << QStringLiteral("Unlisted mode key: ") + command.modeKey;
                return;
            }
            actions_.selectMode(command.modeKey);
            break;
        }
        case DeeplinkCommand::Kind::openSettings:
            qCInfo(lcApp).noquote() << "Deeplink: Opening settings";
            actions_.openSettings();
            break;
        case DeeplinkCommand::Kind::transcribeFile:
            if (QFileInfo(command.filePath).isFile())
                actions_.transcribeFile(command.filePath);
            else
                actions_.alert(
                    QStringLiteral("Could not transcribe file"),
                    QStringLiteral("%1 is not a file").arg(command.filePath.isEmpty() ? argument : command.filePath));
            break;
        case DeeplinkCommand::Kind::unknown: break;
        }
    }
}

} // namespace sayloft::app
