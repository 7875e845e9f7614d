#pragma once

#include <QString>

// Markdown (GitHub flavour: tables, strikethrough, task lists) to a small HTML fragment
// for the result view. Emits a fixed set of tags; text, code and link destinations are
// HTML-escaped.
class HTMLConverter {
public:
    explicit HTMLConverter(bool lineBreaks)
        : lineBreaks_(lineBreaks)
    {
    }

    // Never fails; empty input gives an empty fragment.
    static QString convert(const QString& markdown, bool lineBreaks);

    // & < > " replaced by character references.
    static QString escape(const QString& text);

    bool lineBreaks() const { return lineBreaks_; }

private:
    bool lineBreaks_;
};
