#pragma once

// A small real file system for the tests of a full disk: a tmpfs of a given size mounted
// on a folder for the life of the object (mounting needs root, which the test session
// has), and a filler file that takes its free space.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testsupport {

class SmallDisk {
public:
    // Mounts on at (an existing empty folder) or, when it is empty, on a new temporary one.
    explicit SmallDisk(qint64 bytes, const QString& at = {})
    {
        path_ = at.isEmpty() ? own_.path() : at;
        if (!QDir().mkpath(path_)) {
            error_ = QStringLiteral("cannot make ") + path_;
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
            != 0) {
            permitted_ = errno != EPERM;
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return mounted_; }
    // False when this process may not mount (not root): the facility is missing.
    bool mayMount() const { return permitted_; }
    QString error() const { return error_; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }

    qint64 freeBytes() const
    {
        struct statvfs s { };
        if (::statvfs(QFile::encodeName(path_).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }
    // Takes the free space but keepFree bytes (whole pages) with the file "filler".
    bool fill(qint64 keepFree = 0)
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block.constData(), block.size()) > 0) { }
        const qint64 page = 4096;
        const qint64 give = (keepFree + page - 1) / page * page;
        if (give > 0 && !filler.resize(std::max<qint64>(0, filler.size() - give)))
            return false;
        return freeBytes() == give;
    }
    void freeSpace() { QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir own_;
    QString path_;
    QString error_;
    bool mounted_ = false;
    bool permitted_ = true;
};

} // namespace testsupport
