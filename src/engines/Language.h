#pragma once

#include <QString>
#include <vector>

// A language choice: the code sent to the recogniser and its English display name.
struct Language {
    QString id;
    QString name;

    bool operator==(const Language&) const = default;

    // The languages offered for Deepgram transcription.
    static const Language english;
    static const Language german;
    static const Language czech;
    static const Language danish;
    static const Language dutch;
    static const Language flemish;
    static const Language french;
    static const Language greek;
    static const Language hindi;
    static const Language indonesian;
    static const Language italian;
    static const Language japanese;
    static const Language korean;
    static const Language norwegian;
    static const Language polish;
    static const Language portuguese;
    static const Language russian;
    static const Language spanish;
    static const Language swedish;
    static const Language turkish;
    static const Language ukrainian;
    static const Language bulgarian;
    static const Language catalan;
    static const Language estonian;
    static const Language finnish;
    static const Language hungarian;
    static const Language latvian;
    static const Language lithuanian;
    static const Language malay;
    static const Language chinese;
    static const Language romanian;
    static const Language slovak;
    static const Language thai;
    static const Language vietnamese;
    static const Language spanishAndEnglish;
    static const Language chineseTraditional;
    static const Language germanSwiss;

    // Languages offered for Deepgram's live and batch transcription (37 entries).
    static const std::vector<Language>& realtimeLanguages();
    // Recognition languages of the local and OpenAI-compatible recognisers, ending in "auto".
    static const std::vector<Language>& allLanguages();
    // The entry of allLanguages with exactly this code; a code not in the list gives an entry
    // named after the code itself (a retired or regional code still shows what it is).
    static Language find(const QString& code);
};
