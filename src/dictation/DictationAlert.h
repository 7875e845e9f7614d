#pragma once

#include <QString>

// A message for the user: one per failed dictation.
struct DictationAlert {
    QString title;
    QString message;
};
