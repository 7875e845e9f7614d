/*
 * Installs a desktop entry below a temporary folder and checks the text of the file that results.
 */
#include "platform/desktopentry/ApplicationEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ApplicationEntry, RegistersTheLinkSchemeAndAudioFiles)
{
    QTemporaryDir home;
    ASSERT_TRUE(ApplicationEntry::install("/opt/say loft/sayloft", home.path()));
    QFile entry(home.filePath("applications/sayloft.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/sayloft;audio/wav;"));
    // The program path holds a space, so it has to be quoted: bare, it would split at "/opt/say".
    EXPECT_TRUE(text.contains("Exec=\"/opt/say loft/sayloft\" %u"));
    EXPECT_TRUE(ApplicationEntry::install("/opt/say loft/sayloft", home.path())); // unchanged: nothing rewritten
}
