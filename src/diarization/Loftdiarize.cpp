/*
 * Wraps the C diarization library in C++ types. The calls that use the handle take mutex_, copy
 * what the library returns into vectors and release its arrays; on failure they log and keep the
 * text for lastError, while the constructors throw because there is no handle to work with. A new
 * speakers folder can arrive during a long call, so it is parked under its own mutex and applied
 * by takeProfilesFolder at the start of the next call that needs profiles. numberSpeakers works
 * apart from the handle and turns mixed segment labels into plain integers.
 */
#include "diarization/Loftdiarize.h"

#include "core/Logging.h"
#include "settings/AppFolders.h"
#include "settings/UserDefaults.h"
#include "diarization/StreamingDiarizer.h"
#include "loftdiarize/loftdiarize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QDir>
#include <QObject>
#include <map>

namespace {
// The library takes sample counts as int32_t, so a larger count would be changed by the cast.
bool fitsInterface(size_t count)
{
    return count <= size_t(std::numeric_limits<int32_t>::max());
}

void toDiarizationLog(LoftdiarizeLogLevel level, const char* message, void*)
{
    const QString text = QString::fromUtf8(message);
    switch (level) {
    case LOFTDIARIZE_LOG_INFO: qCInfo(lcDiarization).noquote() << text; break;
    case LOFTDIARIZE_LOG_WARNING: qCWarning(lcDiarization).noquote() << text; break;
    case LOFTDIARIZE_LOG_ERROR: qCCritical(lcDiarization).noquote() << text; break;
    case LOFTDIARIZE_LOG_DEBUG: qCDebug(lcDiarization).noquote() << text; break;
    }
}

// The library's messages go to the diarization category. Every new handle sets the route
// again, so it holds even after another caller installed its own.
void routeLibraryLog()
{
    loftdiarize_set_log_callback(toDiarizationLog, nullptr);
}
} // namespace

QString labelText(const char* label)
{
    return label ? QString::fromUtf8(label) : QStringLiteral("Unknown");
}

std::vector<LabeledSegment> takeStamps(LoftdiarizeLabeledStamp* stamps, int32_t count)
{
    std::vector<LabeledSegment> segments;
    // A negative count reserves nothing and skips the loop, instead of turning into a huge size_t.
    segments.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        segments.push_back({stamps[i].start, stamps[i].end, labelText(stamps[i].speaker)});
    loftdiarize_free_stamps(stamps, count);
    return segments;
}

Loftdiarize::Loftdiarize(const QString& configPath)
{
    create(configPath.toUtf8());
}

Loftdiarize::Loftdiarize(const LoftdiarizeOptions& options)
{
    routeLibraryLog();
    // Checked before the handle is made: a constructor that throws runs no destructor, so a handle
    // made earlier would leak.
    if (!options.isValid())
        throw LoftdiarizeError(LoftdiarizeError::Kind::invalidConfig, "The diarization configuration is not valid");
    handle_ = loftdiarize_create_with_config(options.config());
    if (!handle_)
        throw LoftdiarizeError(LoftdiarizeError::Kind::creationFailed, loftdiarize_last_error());
    profilesFolder_ = options.speakerProfilesDir().toUtf8();
    if (options.followsAppFolder())
        followAppFolder();
}

// "Move sayloft folder" stores the new location; the speakers folder moved with the rest.
void Loftdiarize::followAppFolder()
{
    appFolderWatch_ = std::make_unique<QObject>();
    UserDefaults::current().observe(SettingsKey::appFolderDirectory, appFolderWatch_.get(), [this](const QVariant&) {
        setSpeakerProfilesFolder(speakerProfilesFolder(appFolderPath()));
    });
}

// Takes only the folder mutex, never mutex_, which a long diarization may hold. Of two changes
// made before the next call, only the later one is applied.
void Loftdiarize::setSpeakerProfilesFolder(const QString& path)
{
    std::lock_guard lock(profilesFolderMutex_);
    newProfilesFolder_ = path.toUtf8();
}

void Loftdiarize::takeProfilesFolder()
{
    std::optional<QByteArray> folder;
    {
        std::lock_guard lock(profilesFolderMutex_);
        // Swapped out under the lock and applied after it, so a setter never waits for the
        // library. The request is used up even when the library refuses it, and profilesFolder_
        // then keeps the old path.
        folder.swap(newProfilesFolder_);
    }
    if (!folder)
        return;
    if (loftdiarize_set_speaker_profiles_dir(handle_, folder->constData()) == 1) {
        profilesFolder_ = *folder;
        qCInfo(lcDiarization).noquote() << "Speaker profiles are now read from" << QString::fromUtf8(*folder);
        return;
    }
    lastError_ = QString::fromUtf8(loftdiarize_last_error());
    qCCritical(lcDiarization).noquote() << "Changing the speaker profiles folder failed:" << lastError_;
}

// mkpath also succeeds when the folder already exists, so this can run before each use. A failure
// is only logged and the caller goes on.
void Loftdiarize::makeProfilesFolder()
{
    const QString folder = QString::fromUtf8(profilesFolder_);
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        qCWarning(lcDiarization).noquote() << "Could not create the speaker profiles folder" << folder;
}

// profilesFolder_ stays empty on this path, so makeProfilesFolder does nothing until a folder has
// been set.
void Loftdiarize::create(const QByteArray& source)
{
    routeLibraryLog();
    handle_ = loftdiarize_create(source.constData());
    if (!handle_)
        throw LoftdiarizeError(LoftdiarizeError::Kind::creationFailed, loftdiarize_last_error());
}

Loftdiarize::~Loftdiarize()
{
    // The watch goes first, as the context of an observation whose callback holds this object's
    // pointer.
    appFolderWatch_.reset();
    loftdiarize_destroy(handle_);
}

// mutex_ guards the text, so this waits for a library call in progress.
QString Loftdiarize::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::vector<float> Loftdiarize::normalizeAudio(const std::vector<float>& samples)
{
    if (samples.empty())
        return samples;
    float peak = 0.0f;
    // std::max keeps its first argument when the second is NaN, so NaN samples do not affect the
    // peak.
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    if (!(peak > 0.0f))
        return samples;
    // A peak of 0.5 gives a scale of 2, so 0.25 and -0.5 become 0.5 and -1. Silence has returned
    // above, which keeps the division away from zero.
    const float scale = 1.0f / peak;
    std::vector<float> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [scale](float s) { return s * scale; });
    return out;
}

std::vector<LabeledSegment> Loftdiarize::diarize(const float* samples, size_t sampleCount)
{
    std::lock_guard lock(mutex_);
    std::vector<LabeledSegment> segments;
    if (!fitsInterface(sampleCount)) {
        lastError_ = QStringLiteral("Too many samples for one diarization");
        qCCritical(lcDiarization).noquote() << "Diarization failed:" << lastError_;
        return segments;
    }
    // The pending folder is applied first, so the folder created next is the one the library will
    // read.
    takeProfilesFolder();
    makeProfilesFolder();
    int32_t count = 0;
    LoftdiarizeLabeledStamp* stamps = loftdiarize_diarize(handle_, samples, int32_t(sampleCount), &count);
    if (!stamps) {
        lastError_ = QString::fromUtf8(loftdiarize_last_error());
        qCCritical(lcDiarization).noquote() << "Diarization failed:" << lastError_;
        return segments;
    }
    return takeStamps(stamps, count);
}

bool Loftdiarize::saveSpeaker(int32_t cluster, const QString& name)
{
    std::lock_guard lock(mutex_);
    takeProfilesFolder();
    if (loftdiarize_save_speaker(handle_, cluster, name.toUtf8().constData()) == 1)
        return true;
    lastError_ = QString::fromUtf8(loftdiarize_last_error());
    qCCritical(lcDiarization).noquote() << "Saving the speaker failed:" << lastError_;
    return false;
}

std::optional<std::vector<LoftdiarizeTimestamp>> Loftdiarize::detectSpeech(const float* samples, size_t sampleCount)
{
    std::lock_guard lock(mutex_);
    if (!fitsInterface(sampleCount)) {
        lastError_ = QStringLiteral("Too many samples for one speech detection");
        qCCritical(lcDiarization).noquote() << "Speech detection failed:" << lastError_;
        // Unlike in diarize, a failure here can be told apart from an empty result.
        return std::nullopt;
    }
    int32_t count = 0;
    LoftdiarizeTimestamp* regions = loftdiarize_detect_speech(handle_, samples, int32_t(sampleCount), &count);
    if (!regions) {
        lastError_ = QString::fromUtf8(loftdiarize_last_error());
        qCCritical(lcDiarization).noquote() << "Speech detection failed:" << lastError_;
        return std::nullopt;
    }
    std::vector<LoftdiarizeTimestamp> out;
    out.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        out.push_back({regions[i].start, regions[i].end});
    loftdiarize_free(regions);
    return out;
}

SpeakerNumbering numberSpeakers(const std::vector<LabeledSegment>& segments)
{
    SpeakerNumbering result;
    // Two passes, because a name may come before the highest numeric label. For "A", "2", "A", "1"
    // the first pass finds 2, so "A" becomes 3 and the numbers are 3, 2, 3, 1. Without numeric
    // labels, names count from 1.
    int highest = 0;
    for (const auto& s : segments) {
        bool ok = false;
        const int n = s.speaker.toInt(&ok);
        if (ok)
            highest = std::max(highest, n);
    }
    std::map<QString, int> byName;
    for (const auto& s : segments) {
        bool ok = false;
        const int n = s.speaker.toInt(&ok);
        if (ok) {
            result.numbers.push_back(n);
            continue;
        }
        auto it = byName.find(s.speaker);
        if (it == byName.end()) {
            it = byName.emplace(s.speaker, ++highest).first;
            result.namedSpeakers.emplace_back(s.speaker, it->second);
        }
        result.numbers.push_back(it->second);
    }
    return result;
}

std::unique_ptr<StreamingDiarizer> Loftdiarize::makeStreamingDiarizer(int32_t maxSpeakers, float chunkSeconds,
                                                                      float stepSeconds)
{
    std::lock_guard lock(mutex_);
    takeProfilesFolder();
    makeProfilesFolder();
    LoftdiarizeStreamHandle* stream = loftdiarize_stream_create(handle_, maxSpeakers, chunkSeconds, stepSeconds);
    if (!stream) {
        lastError_ = QString::fromUtf8(loftdiarize_last_error());
        qCCritical(lcDiarization).noquote() << "Creating the live diarization failed:" << lastError_;
        return nullptr;
    }
    // handle_ goes along as a plain pointer and is destroyed with this object, which therefore has
    // to outlive the returned diarizer's use of it.
    return std::make_unique<StreamingDiarizer>(handle_, stream);
}
