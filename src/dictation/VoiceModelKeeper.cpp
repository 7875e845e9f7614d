/*
 * Keeps one voice model ready and runs one local load at a time. A call to ready goes through load
 * unless the model is already there; load hands a local model to the recogniser, whose callback
 * records the outcome, answers the caller and then has loaded run the requests that queued up
 * meanwhile. The idle timer started by scheduleUnload releases the model and the detector again.
 */
#include "dictation/VoiceModelKeeper.h"

#include "core/CrashReporter.h"
#include "core/Logging.h"
#include "models/ModelManager.h"
#include "settings/UserDefaults.h"

#include <QPointer>
#include <algorithm>

VoiceModelKeeper::VoiceModelKeeper(Parts parts, QObject* parent)
    : QObject(parent)
    , parts_(std::move(parts))
{
    unloadTimer_.setSingleShot(true);
    connect(&unloadTimer_, &QTimer::timeout, this, [this] {
        qCDebug(lcDictation).noquote() << "Unload voice model";
        loadedModel_.reset();
        if (parts_.recognizer)
            parts_.recognizer->release();
        silenceDetector_.reset(); // made again at the next load or trim
        emit unloaded();
    });
}

void VoiceModelKeeper::load(const Model& model, std::function<void(std::optional<QString>)> done)
{
    if (loading_) {
        // Checked again when its turn comes, because the load it waited for may have failed or
        // been for another model.
        afterLoad_.push_back([this, model, done] {
            if (isLoaded(model))
                done(std::nullopt);
            else
                load(model, done);
        });
        return;
    }
    emit loadStarted();
    if (UserDefaults::current().boolValue(SettingsKey::enableSilenceRemoval))
        silenceDetector();
    if (model.isCloud()) {
        if (parts_.recognizer)
            parts_.recognizer->release();
        loadedModel_ = model.id;
        emit loadFinished(true);
        done(std::nullopt);
        return;
    }
    if (!parts_.models->isDownloaded(model)) {
        emit loadFinished(false);
        done(QStringLiteral("The voice model %1 is not downloaded").arg(model.name));
        return;
    }
    loading_ = true;
    QPointer<VoiceModelKeeper> self(this);
    parts_.recognizer->load(model.localPath(), [self, model, done](bool ok) {
        if (!self)
            return;
        // Cleared before done runs, so that done may itself start the next load instead of
        // queueing behind a finished one.
        self->loading_ = false;
        if (ok) {
            self->loadedModel_ = model.id;
            emit self->loadFinished(true);
            done(std::nullopt);
        } else {
            qCCritical(lcDictation).noquote() << QStringLiteral("Failed to load model ") + model.id;
            reportError(QStringLiteral("Failed to load model ") + model.id);
            emit self->loadFinished(false);
            done(QStringLiteral("Could not load the voice model %1").arg(model.name));
        }
        self->loaded();
    });
}

void VoiceModelKeeper::loaded()
{
    // The list is emptied first, so requests put back or added during the loop wait for the next
    // round. With local model A just loaded and A, B, C waiting, A is answered at once, B starts a
    // load and C is put back.
    for (std::function<void()>& next : std::exchange(afterLoad_, {})) {
        if (loading_) { // a waiting request started another load: the rest wait for it
            afterLoad_.push_back(std::move(next));
            continue;
        }
        next();
    }
}

void VoiceModelKeeper::ready(const Model& model, std::function<void(std::optional<QString>)> done)
{
    if (isLoaded(model)) {
        done(std::nullopt);
        return;
    }
    QPointer<VoiceModelKeeper> self(this);
    load(model, [self, done](std::optional<QString> error) {
        if (!self)
            return;
        // A failed load leaves loadedModel_ as it was, so a later ready for this model tries the
        // load again.
        if (error && self->parts_.recognizer->hasContext()) {
            qCCritical(lcDictation).noquote() << "Could not load active model";
            error.reset();
        }
        done(error);
    });
}

void VoiceModelKeeper::scheduleUnload()
{
    const double delay = UserDefaults::current().doubleValue(SettingsKey::voiceModelActiveDelay);
    qCDebug(lcDictation).noquote()
        << QStringLiteral("Set model unload timer: Scheduled for %1 seconds").arg(delay, 0, 'f', 1);
    // A delay of 2.5 fires after 2500 ms; zero or less fires once control returns to the event
    // loop.
    unloadTimer_.start(int(std::max(0.0, delay) * 1000));
}

std::shared_ptr<SilenceDetectorPort> VoiceModelKeeper::silenceDetector()
{
    // When the factory gives null, nothing is kept and the next call asks it again.
    if (!silenceDetector_ && parts_.makeSilenceDetector && parts_.models->isModelDownloaded(Model::vadV1()))
        silenceDetector_ = parts_.makeSilenceDetector();
    return silenceDetector_;
}
