/*
 * Turns each argument into a command and announces it by signal, leaving the action to whoever is
 * connected. Arguments are taken strictly in order, and the checks that need outside state (a
 * running recording, the listed modes, the file on disk) are made just before the signal goes out.
 */
#include "app/DeeplinkRouter.h"

#include "app/Deeplinks.h"
#include "core/Logging.h"
#include "modes/ModeManager.h"
#include "settings/UserDefaults.h"

#include <QFileInfo>

namespace sayloft::app {

DeeplinkRouter::DeeplinkRouter(ModeManager& modes, std::function<bool()> isRecording, QObject* parent)
    : QObject(parent)
    , modes_(modes)
    , isRecording_(std::move(isRecording))
{
}

void DeeplinkRouter::open(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        const DeeplinkCommand command = parseDeeplink(argument);
        qCDebug(lcApp).noquote() << QStringLiteral("Deeplink url: ") + argument;
        qCDebug(lcApp).noquote() << QStringLiteral("Deeplink action: ") + command.raw;
        switch (command.kind) {
        // The state is asked anew for each link, since an earlier argument may have changed it.
        // Example: with the recording window disabled and a recording running, the test below is
        // false and the signal goes out, which stops the recording; with none running, the link is
        // skipped and the next argument follows.
        case DeeplinkCommand::Kind::toggleRecord:
            // A link never starts a recording the user cannot see.
            if (!isRecording_() && !UserDefaults::current().boolValue(SettingsKey::recordingViewEnabled)) {
                qCWarning(lcApp).noquote()
                    << "Deeplink: not starting a recording while the recording window is disabled";
                break;
            }
            qCDebug(lcApp).noquote() << "Deeplink: Toggling record";
            emit toggleRecordingRequested();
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
                // Leaves the whole loop, where the other refusals only break out of the switch.
                // Example: for an unlisted mode link followed by a file, the file is not
                // transcribed.
                return;
            }
            emit modeSelected(command.modeKey);
            break;
        }
        case DeeplinkCommand::Kind::openSettings:
            qCInfo(lcApp).noquote() << "Deeplink: Opening settings";
            emit settingsRequested();
            break;
        case DeeplinkCommand::Kind::transcribeFile:
            // A folder or a missing path fails this test and ends in the alert, which shows the
            // argument itself when no path could be read from it.
            if (QFileInfo(command.filePath).isFile())
                emit transcribeFileRequested(command.filePath);
            else
                emit alertRequested(
                    QStringLiteral("Could not transcribe file"),
                    QStringLiteral("%1 is not a file").arg(command.filePath.isEmpty() ? argument : command.filePath));
            break;
        case DeeplinkCommand::Kind::unknown: break;
        }
    }
}

} // namespace sayloft::app
