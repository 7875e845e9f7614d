#pragma once

// A process of another user that holds a socket name of the abstract namespace (which no
// file permission guards) before the program binds it: a child that changes its uid, binds
// and listens on the name, and takes and drops every connection until it is ended.

#include <QFile>
#include <QString>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class AbstractNameSquatter {
public:
    AbstractNameSquatter(uid_t uid, const QString& name)
    {
        const QByteArray path = QFile::encodeName(name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) + 1 >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size())); // after the leading NUL
        const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const pid_t parent = ::getpid();
        child_ = ::fork();
        if (child_ == 0) {
            // Only system calls from here on: the parent has threads.
            ::close(ready[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(12);
            const gid_t group = gid_t(uid);
            if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0)
                ::_exit(10);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 64) != 0)
                ::_exit(11);
            (void)::write(ready[1], "b", 1);
            ::close(ready[1]);
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer >= 0)
                    ::close(peer);
            }
        }
        ::close(ready[1]);
        if (child_ > 0) {
            pollfd wait{ready[0], POLLIN, 0};
            char answer = 0;
            bound_ = ::poll(&wait, 1, 20000) == 1 && ::read(ready[0], &answer, 1) == 1 && answer == 'b';
        }
        ::close(ready[0]);
    }
    ~AbstractNameSquatter()
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    AbstractNameSquatter(const AbstractNameSquatter&) = delete;
    AbstractNameSquatter& operator=(const AbstractNameSquatter&) = delete;

    // True once the child holds the name.
    bool isBound() const { return bound_; }

private:
    pid_t child_ = -1;
    bool bound_ = false;
};

} // namespace testsupport
