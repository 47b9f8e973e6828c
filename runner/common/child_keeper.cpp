#include "common/child_keeper.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace runner {
namespace {

// Far beyond the children one process runs at once (a sweep's jobs are at most 1024).
constexpr int mostKept = 4096;
constexpr int socketFd = 3;

void send_term(int pidfd) {
    syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
}

// The pidfds a message carries, added to `kept`; false once the socket has ended.
bool receive(pollfd* kept, int& count) {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socketFd, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const auto fds = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        for (int i = 0; i < fds; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + static_cast<std::size_t>(i) * sizeof(int), sizeof fd);
            if (count < mostKept) {
                kept[count++] = {fd, POLLIN, 0};
            } else {
                close(fd);
            }
        }
    }
    return true;
}

// The keeper's life, in the forked process: nothing but calls that are safe there.
[[noreturn]] void keep(int socket) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // What a terminal sends its process group is for us to act on, not the keeper.
    for (const int signal :
         {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
        sigaction(signal, &ignore, nullptr);
    }
    // Nothing of ours stays open in it (a directory's lock, a journal, the pipe a shell
    // reads our output from) but the socket.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3 && null >= 0; ++fd) {
        dup2(null, fd);
    }
    if (dup2(socket, socketFd) < 0 || syscall(SYS_close_range, socketFd + 1, ~0U, 0) != 0) {
        for (int fd = socketFd + 1; fd < 65536; ++fd) {
            close(fd);
        }
    }
    static pollfd fds[1 + mostKept];
    fds[0] = {socketFd, POLLIN, 0};
    int count = 0;
    while (true) {
        if (poll(fds, static_cast<nfds_t>(1 + count), -1) < 0) {
            continue;
        }
        for (int i = 1; i <= count; ++i) {
            if (fds[i].revents != 0) {  // that child has ended
                close(fds[i].fd);
                fds[i--] = fds[count--];
            }
        }
        if (fds[0].revents != 0 && !receive(fds + 1, count)) {
            for (int i = 1; i <= count; ++i) {
                send_term(fds[i].fd);
            }
            _exit(0);
        }
    }
}

int start_keeper() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        keep(pair[1]);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return -1;
    }
    return pair[0];
}

int keeper_socket() {
    static const int socket = start_keeper();
    return socket;
}

}  // namespace

void start_child_keeper() {
    keeper_socket();
}

void keep_with_us(int pidfd) {
    const int socket = keeper_socket();
    if (socket < 0 || pidfd < 0) {
        return;
    }
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pidfd, sizeof pidfd);
    while (sendmsg(socket, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

}  // namespace runner
