#pragma once

// A process of another user at the other end of a local socket: a child that changes its
// uid (the tests run as root), connects, sends a payload and reports what came back.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The arguments as a later start sends them.
inline QByteArray encodeArguments(const QStringList& arguments)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << arguments;
    return payload;
}

// 1: the peer answered "ok"; 0: it closed the connection without an answer; -1: the
// child could not connect; -2: the child did not finish. The event loop runs meanwhile, so
// a server on this thread serves the child.
inline int connectAsUser(uid_t uid, const QString& name, bool abstract, const QByteArray& payload)
{
    const QByteArray path = QFile::encodeName(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0; // an abstract name starts with a NUL
    if (path.size() + offset >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t size
        = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) + (abstract ? 0 : 1));
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here on: the parent has threads.
        ::alarm(20);
        const gid_t group = gid_t(uid);
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0)
            ::_exit(11);
        ::signal(SIGPIPE, SIG_IGN);
        (void)::write(fd, payload.constData(), size_t(payload.size()));
        char answer[2] = {};
        size_t got = 0;
        while (got < 2) {
            const ssize_t n = ::read(fd, answer + got, 2 - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ::_exit(got == 2 && answer[0] == 'o' && answer[1] == 'k' ? 1 : 0);
    }
    if (child < 0)
        return -1;
    int status = 0;
    if (!waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30))) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -2;
    }
    if (!WIFEXITED(status))
        return -2;
    const int code = WEXITSTATUS(status);
    return code == 0 || code == 1 ? code : -1;
}

} // namespace testsupport
