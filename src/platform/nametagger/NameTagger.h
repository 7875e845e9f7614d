#pragma once

#include "core/ServiceLocator.h"

#include <QString>
#include <QStringList>

// Finds the names of people, places and organisations in a text.
class NameTagger : public ServiceLocator<NameTagger> {
public:
    virtual ~NameTagger() = default;
    // The names in text order, repeats kept; a name of several words is one entry.
    virtual QStringList names(const QString& text) const = 0;

private:
    friend ServiceLocator<NameTagger>;
    static NameTagger& standard(); // the heuristic tagger
};

// Capitalised words that do not begin a sentence, joined into runs ("Ann Lee"), without
// pronouns, titles, weekdays, months and other capitalised function words.
class HeuristicNameTagger : public NameTagger {
public:
    QStringList names(const QString& text) const override;
};
