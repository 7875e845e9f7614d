/*
 * Builds the two fixed lists of delay choices and finds the entry that belongs to a stored number
 * of seconds. Each list is made on first use and lives until the program ends, so references to it
 * stay valid and its random ids hold for one run only.
 */
#include "settings/TimeDelay.h"

#include <QHash>

size_t qHash(const TimeDelay& delay, size_t seed)
{
    // Equality treats +0 and -0 as the same duration, and equal values must have equal hashes.
    const double d = delay.duration == 0 ? 0.0 : delay.duration; // +0 and -0 hash alike
    return qHashMulti(seed, delay.id, delay.label, d);
}

namespace {
QVector<TimeDelay> build(std::initializer_list<std::pair<const char*, double>> rows)
{
    QVector<TimeDelay> out;
    for (const auto& [label, duration] : rows)
        out.push_back(TimeDelay{QUuid::createUuid(), QString::fromUtf8(label), duration});
    return out;
}
} // namespace

const QVector<TimeDelay>& voiceModelActiveDelayOptions()
{
    static const QVector<TimeDelay> options = build({{"10 seconds", 10},
                                                     {"30 seconds", 30},
                                                     {"1 minute", 60},
                                                     {"2 minutes", 120},
                                                     {"5 minutes", 300},
                                                     {"10 minutes", 600},
                                                     {"30 minutes", 1800},
                                                     {"1 hour", 3600}});
    return options;
}

const QVector<TimeDelay>& restoreClipboardTimeDelayOptions()
{
    static const QVector<TimeDelay> options = build({{"250 milliseconds", 0.25},
                                                     {"500 milliseconds", 0.5},
                                                     {"750 milliseconds", 0.75},
                                                     {"1 second", 1},
                                                     {"2 seconds", 2},
                                                     {"3 seconds", 3},
                                                     {"4 seconds", 4},
                                                     {"5 seconds", 5}});
    return options;
}

std::optional<int> matchTimeDelay(const QVector<TimeDelay>& options, double storedDuration)
{
    for (int i = 0; i < options.size(); ++i) {
        // Exact comparison works for the fractional choices because 0.25, 0.5 and 0.75 have exact
        // binary forms.
        if (options[i].duration == storedDuration)
            return i;
    }
    // The list is recognised by its address, so a copy of it does not get this rule. A stored 0.3
    // equals no entry and gives index 0, the 0.25 second choice.
    if (&options == &restoreClipboardTimeDelayOptions() && storedDuration == 0.3)
        return 0;
    return std::nullopt;
}
