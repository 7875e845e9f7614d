// The kernel's page-out over the process's own file maps.
#include "platform/system/KernelWorkingSet.h"
#include "support/TestSupport.h"

#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// kB of the map that begins at address resident in this process.
long residentKb(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    // A map's header line starts with its first address in plain hex and a dash, as in
    // "7f12a0000000-". With the dash, a longer address that begins with the same digits does not
    // match.
    const QByteArray begin = QByteArray::number(quintptr(address), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.startsWith(begin))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    }
    // No map begins at the address.
    return -1;
}

// kB resident in this process of the read-only maps of a file.
long residentKbOfFile(const QByteArray& path)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    long total = 0;
    bool counted = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A header line holds the address range, permissions, offset, device, inode and path, so
        // the path is field 5 and the permissions are field 1. The choice made here holds for the
        // Rss line that follows it.
        if (fields.size() >= 6 && fields.at(0).contains('-') && !fields.at(0).endsWith(':'))
            counted = fields.at(5) == path && !fields.at(1).contains('w');
        else if (counted && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').first().toLong();
    }
    return total;
}

} // namespace

TEST(WorkingSet, CodePagesGoBackDataFilesAndWritableMapsKeepTheirs)
{
    testsupport::TempFolder dir;
    const QString path = dir.filePath("pages.bin");
    constexpr size_t kSize = 4 << 20;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kSize, 'x'));
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Both maps cover the same file and outlive its descriptor, which can be closed at once.
    auto* readOnly = static_cast<const char*>(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE, fd, 0));
    auto* written = static_cast<char*>(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    // Volatile keeps the compiler from dropping the reads. One read in each 4096 bytes brings in
    // every page.
    volatile char sum = 0;
    for (size_t i = 0; i < kSize; i += 4096)
        sum = char(sum + readOnly[i]);
    std::memset(written, 'y', kSize); // private copies: only this process holds them
    constexpr long kAllKb = long(kSize / 1024);
    // The comparison after the release means something only if all 4096 kB are resident now.
    ASSERT_EQ(residentKb(readOnly), kAllKb);

    // The link's target is the program's path in the form that smaps shows.
    const QByteArray program = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    const long codeBefore = residentKbOfFile(program);
    // With hardly any code resident, a fall to half would prove nothing.
    ASSERT_GT(codeBefore, 64);

    KernelWorkingSet set;
    EXPECT_TRUE(set.releaseFilePages());
    // Half and not zero, because the code that runs the release and this measurement needs pages
    // of its own.
    EXPECT_LT(residentKbOfFile(program), codeBefore / 2) << "the program's own pages stayed";
    // Measured before the bytes are read below, since a read would bring a dropped page back.
    EXPECT_EQ(residentKb(readOnly), kAllKb) << "a data file lost its pages";
    EXPECT_EQ(residentKb(written), kAllKb);
    EXPECT_EQ(readOnly[kSize - 1], 'x'); // read back from the file
    // The file still holds 'x' here, so a 'y' shows that the private copy was kept.
    EXPECT_EQ(written[kSize / 2], 'y');
    munmap(const_cast<char*>(readOnly), kSize);
    munmap(written, kSize);
}
