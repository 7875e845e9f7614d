#pragma once

#include "core/ServiceLocator.h"

#include <QString>
#include <QStringList>

// Finds the names of people, places and organisations in a text. Runs off the main
// thread: the standard tagger loads its word lists when first asked.
class NameTagger : public ServiceLocator<NameTagger> {
public:
    virtual ~NameTagger() = default;
    // The names in text order, repeats kept; a name of several words is one entry.
    virtual QStringList names(const QString& text) const = 0;

private:
    friend ServiceLocator<NameTagger>;
    static NameTagger& standard(); // the tagger over the standard word lists
};
