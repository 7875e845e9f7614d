/*
 * Defines the language choices and looks a code up. There are two lists: a live list built from
 * the named constants, and a wider list written out as literals. Both are built on first use and
 * then shared read-only for the rest of the program. A lookup goes through the wider list first,
 * then the live list, and finally makes an entry out of the code itself, so it gives a usable
 * result for a code in neither list.
 */
#include "engines/Language.h"

// These constants are built during static initialisation, in the order written here.
// realtimeLanguages() copies them on its first call, so it must not be called from a static
// initialiser in another source file: that could run earlier and fix empty entries in the list for
// good. A new live language needs a declaration in the header, a definition here and a line in
// that list.
const Language Language::english{QStringLiteral("en"), QStringLiteral("English")};
const Language Language::german{QStringLiteral("de"), QStringLiteral("German")};
const Language Language::czech{QStringLiteral("cs"), QStringLiteral("Czech")};
const Language Language::danish{QStringLiteral("da"), QStringLiteral("Danish")};
const Language Language::dutch{QStringLiteral("nl"), QStringLiteral("Dutch")};
// A regional code absent from allLanguages(), which has plain "nl" only. The two ids are compared
// as whole strings, so Flemish and Dutch stay separate choices, and find("nl-BE") gets its name
// from the live list.
const Language Language::flemish{QStringLiteral("nl-BE"), QStringLiteral("Flemish")};
const Language Language::french{QStringLiteral("fr"), QStringLiteral("French")};
const Language Language::greek{QStringLiteral("el"), QStringLiteral("Greek")};
const Language Language::hindi{QStringLiteral("hi"), QStringLiteral("Hindi")};
const Language Language::indonesian{QStringLiteral("id"), QStringLiteral("Indonesian")};
const Language Language::italian{QStringLiteral("it"), QStringLiteral("Italian")};
const Language Language::japanese{QStringLiteral("ja"), QStringLiteral("Japanese")};
const Language Language::korean{QStringLiteral("ko"), QStringLiteral("Korean")};
// Both lists use "no" for Norwegian, and the wider list has Nynorsk separately as "nn". Neither
// has "nb", so find("nb") would show the bare code.
const Language Language::norwegian{QStringLiteral("no"), QStringLiteral("Norwegian")};
const Language Language::polish{QStringLiteral("pl"), QStringLiteral("Polish")};
const Language Language::portuguese{QStringLiteral("pt"), QStringLiteral("Portuguese")};
const Language Language::russian{QStringLiteral("ru"), QStringLiteral("Russian")};
const Language Language::spanish{QStringLiteral("es"), QStringLiteral("Spanish")};
const Language Language::swedish{QStringLiteral("sv"), QStringLiteral("Swedish")};
const Language Language::turkish{QStringLiteral("tr"), QStringLiteral("Turkish")};
const Language Language::ukrainian{QStringLiteral("uk"), QStringLiteral("Ukrainian")};
const Language Language::bulgarian{QStringLiteral("bg"), QStringLiteral("Bulgarian")};
const Language Language::catalan{QStringLiteral("ca"), QStringLiteral("Catalan")};
const Language Language::estonian{QStringLiteral("et"), QStringLiteral("Estonian")};
const Language Language::finnish{QStringLiteral("fi"), QStringLiteral("Finnish")};
const Language Language::hungarian{QStringLiteral("hu"), QStringLiteral("Hungarian")};
const Language Language::latvian{QStringLiteral("lv"), QStringLiteral("Latvian")};
const Language Language::lithuanian{QStringLiteral("lt"), QStringLiteral("Lithuanian")};
const Language Language::malay{QStringLiteral("ms"), QStringLiteral("Malay")};
const Language Language::chinese{QStringLiteral("zh"), QStringLiteral("Chinese")};
const Language Language::romanian{QStringLiteral("ro"), QStringLiteral("Romanian")};
const Language Language::slovak{QStringLiteral("sk"), QStringLiteral("Slovak")};
const Language Language::thai{QStringLiteral("th"), QStringLiteral("Thai")};
const Language Language::vietnamese{QStringLiteral("vi"), QStringLiteral("Vietnamese")};
// "multi" is not a language code but one choice covering two languages. Code that takes an id for
// a two-letter language, for example to cut it at a hyphen, has to allow for this one and for
// "auto" in the wider list.
const Language Language::spanishAndEnglish{QStringLiteral("multi"), QStringLiteral("Spanish & English")};
// Distinct from plain "zh" above: equality compares id and name, and both differ here.
const Language Language::chineseTraditional{QStringLiteral("zh-TW"), QStringLiteral("Chinese (Traditional)")};
const Language Language::germanSwiss{QStringLiteral("de-CH"), QStringLiteral("German (Swiss)")};

// Returns a reference to one shared list, which stays valid until the program's statics are
// destroyed, so callers can keep it without copying. The entries keep the order below, with the
// regional and combined choices mixed in: Flemish follows Dutch, while the last three are Spanish
// & English, Chinese (Traditional) and German (Swiss).
const std::vector<Language>& Language::realtimeLanguages()
{
    // The vector holds copies of the constants, not references to them. C++ guarantees that a
    // function-local static is initialised once even when several threads make the first call
    // together, so no lock is needed here.
    static const std::vector<Language> list{
        Language::english,
        Language::german,
        Language::czech,
        Language::danish,
        Language::dutch,
        Language::flemish,
        Language::french,
        Language::greek,
        Language::hindi,
        Language::indonesian,
        Language::italian,
        Language::japanese,
        Language::korean,
        Language::norwegian,
        Language::polish,
        Language::portuguese,
        Language::russian,
        Language::spanish,
        Language::swedish,
        Language::turkish,
        Language::ukrainian,
        Language::bulgarian,
        Language::catalan,
        Language::estonian,
        Language::finnish,
        Language::hungarian,
        Language::latvian,
        Language::lithuanian,
        Language::malay,
        Language::chinese,
        Language::romanian,
        Language::slovak,
        Language::thai,
        Language::vietnamese,
        Language::spanishAndEnglish,
        Language::chineseTraditional,
        Language::germanSwiss,
    };
    return list;
}

// Unlike the live list, this one is made from literals and not from the constants, so its content
// does not depend on when the constants are initialised. The price is that a name used in both
// lists is written twice and has to be changed in both places.
const std::vector<Language>& Language::allLanguages()
{
    // Order matters to anything that shows the list as it stands: it is not alphabetical, and
    // "auto" closes it. Ids are not all two letters long ("haw", "auto"). Javanese is under "jw",
    // so a lookup of "jv" matches nothing and comes back named "jv". Keep each id unique, because
    // find() stops at the first match.
    static const std::vector<Language> list{
        {QStringLiteral("en"), QStringLiteral("English")},       {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("cs"), QStringLiteral("Czech")},         {QStringLiteral("da"), QStringLiteral("Danish")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},         {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("el"), QStringLiteral("Greek")},         {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("id"), QStringLiteral("Indonesian")},    {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},        {QStringLiteral("no"), QStringLiteral("Norwegian")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},       {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("sv"), QStringLiteral("Swedish")},       {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},     {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")},       {QStringLiteral("ca"), QStringLiteral("Catalan")},
        {QStringLiteral("fi"), QStringLiteral("Finnish")},       {QStringLiteral("vi"), QStringLiteral("Vietnamese")},
        {QStringLiteral("ms"), QStringLiteral("Malay")},         {QStringLiteral("ro"), QStringLiteral("Romanian")},
        {QStringLiteral("hu"), QStringLiteral("Hungarian")},     {QStringLiteral("th"), QStringLiteral("Thai")},
        {QStringLiteral("bg"), QStringLiteral("Bulgarian")},     {QStringLiteral("lt"), QStringLiteral("Lithuanian")},
        {QStringLiteral("lv"), QStringLiteral("Latvian")},       {QStringLiteral("et"), QStringLiteral("Estonian")},
        {QStringLiteral("sk"), QStringLiteral("Slovak")},        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("he"), QStringLiteral("Hebrew")},        {QStringLiteral("ta"), QStringLiteral("Tamil")},
        {QStringLiteral("ur"), QStringLiteral("Urdu")},          {QStringLiteral("hr"), QStringLiteral("Croatian")},
        {QStringLiteral("la"), QStringLiteral("Latin")},         {QStringLiteral("mi"), QStringLiteral("Maori")},
        {QStringLiteral("ml"), QStringLiteral("Malayalam")},     {QStringLiteral("cy"), QStringLiteral("Welsh")},
        {QStringLiteral("te"), QStringLiteral("Telugu")},        {QStringLiteral("fa"), QStringLiteral("Persian")},
        {QStringLiteral("bn"), QStringLiteral("Bengali")},       {QStringLiteral("sr"), QStringLiteral("Serbian")},
        {QStringLiteral("az"), QStringLiteral("Azerbaijani")},   {QStringLiteral("sl"), QStringLiteral("Slovenian")},
        {QStringLiteral("kn"), QStringLiteral("Kannada")},       {QStringLiteral("mk"), QStringLiteral("Macedonian")},
        {QStringLiteral("br"), QStringLiteral("Breton")},        {QStringLiteral("eu"), QStringLiteral("Basque")},
        {QStringLiteral("is"), QStringLiteral("Icelandic")},     {QStringLiteral("hy"), QStringLiteral("Armenian")},
        {QStringLiteral("ne"), QStringLiteral("Nepali")},        {QStringLiteral("mn"), QStringLiteral("Mongolian")},
        {QStringLiteral("bs"), QStringLiteral("Bosnian")},       {QStringLiteral("kk"), QStringLiteral("Kazakh")},
        {QStringLiteral("sq"), QStringLiteral("Albanian")},      {QStringLiteral("sw"), QStringLiteral("Swahili")},
        {QStringLiteral("gl"), QStringLiteral("Galician")},      {QStringLiteral("mr"), QStringLiteral("Marathi")},
        {QStringLiteral("pa"), QStringLiteral("Punjabi")},       {QStringLiteral("si"), QStringLiteral("Sinhala")},
        {QStringLiteral("km"), QStringLiteral("Khmer")},         {QStringLiteral("sn"), QStringLiteral("Shona")},
        {QStringLiteral("yo"), QStringLiteral("Yoruba")},        {QStringLiteral("so"), QStringLiteral("Somali")},
        {QStringLiteral("af"), QStringLiteral("Afrikaans")},     {QStringLiteral("oc"), QStringLiteral("Occitan")},
        {QStringLiteral("ka"), QStringLiteral("Georgian")},      {QStringLiteral("be"), QStringLiteral("Belarusian")},
        {QStringLiteral("tg"), QStringLiteral("Tajik")},         {QStringLiteral("sd"), QStringLiteral("Sindhi")},
        {QStringLiteral("gu"), QStringLiteral("Gujarati")},      {QStringLiteral("am"), QStringLiteral("Amharic")},
        {QStringLiteral("yi"), QStringLiteral("Yiddish")},       {QStringLiteral("lo"), QStringLiteral("Lao")},
        {QStringLiteral("uz"), QStringLiteral("Uzbek")},         {QStringLiteral("fo"), QStringLiteral("Faroese")},
        {QStringLiteral("ht"), QStringLiteral("Haitian")},       {QStringLiteral("ps"), QStringLiteral("Pashto")},
        {QStringLiteral("tk"), QStringLiteral("Turkmen")},       {QStringLiteral("nn"), QStringLiteral("Nynorsk")},
        {QStringLiteral("mt"), QStringLiteral("Maltese")},       {QStringLiteral("sa"), QStringLiteral("Sanskrit")},
        {QStringLiteral("lb"), QStringLiteral("Luxembourgish")}, {QStringLiteral("my"), QStringLiteral("Myanmar")},
        {QStringLiteral("bo"), QStringLiteral("Tibetan")},       {QStringLiteral("tl"), QStringLiteral("Tagalog")},
        {QStringLiteral("mg"), QStringLiteral("Malagasy")},      {QStringLiteral("as"), QStringLiteral("Assamese")},
        {QStringLiteral("tt"), QStringLiteral("Tatar")},         {QStringLiteral("haw"), QStringLiteral("Hawaiian")},
        {QStringLiteral("ln"), QStringLiteral("Lingala")},       {QStringLiteral("ha"), QStringLiteral("Hausa")},
        {QStringLiteral("ba"), QStringLiteral("Bashkir")},       {QStringLiteral("jw"), QStringLiteral("Javanese")},
        {QStringLiteral("su"), QStringLiteral("Sundanese")},     {QStringLiteral("auto"), QStringLiteral("Automatic")},
    };
    return list;
}

// Returns a copy, so the result does not depend on either list. For the 33 codes the lists share,
// the names agree, so the result also equals the matching constant: find("de") ==
// Language::german. If the names ever differed, the wider list would win because it is searched
// first.
Language Language::find(const QString& code)
{
    for (const auto& language : allLanguages()) {
        // The match is exact and case-sensitive, with no fallback from a region to its base
        // language: "de-AT" does not become German, and "EN" does not become English.
        if (language.id == code)
            return language;
    }
    // Regional and multilingual codes of the live list show their live name.
    for (const auto& language : realtimeLanguages()) {
        // Only four codes can match here, as the rest of the live list is already found above:
        // "nl-BE", "multi", "zh-TW" and "de-CH".
        if (language.id == code)
            return language;
    }
    // The code serves as both id and name: find("de-AT") gives {"de-AT", "de-AT"}. The id survives
    // unchanged, so a stored choice is not lost by passing through here. A caller that must know
    // whether a code is listed cannot tell from a failure value, since there is none.
    return Language{code, code};
}
