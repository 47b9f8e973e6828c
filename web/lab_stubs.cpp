// What the web build's C library lacks and the lab never reaches: the lockstep of several
// robots' processes waits on semaphores in shared memory, and a page runs one program at a
// time, so a wait there fails as a call the system does not have.
#include <semaphore.h>

#include <cerrno>
#include <ctime>

extern "C" int sem_timedwait(sem_t*, const struct timespec*) {
    errno = ENOSYS;
    return -1;
}
