#pragma once

#include <QUrl>
#include <functional>

// Opens addresses in the desktop's browser or mail client (QDesktopServices); tests
// replace the opener to see what would have been opened.
namespace UrlOpener {
// http, https and mailto are handed to the desktop; nothing else is followed.
bool opensExternally(const QUrl& url);
// Opens the address when opensExternally allows it; returns whether it was handed on.
bool open(const QUrl& url);
// Replaces the opener (nullptr restores the desktop one).
void setOpener(std::function<void(const QUrl&)> opener);
} // namespace UrlOpener
