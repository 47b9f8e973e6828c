// Children ended with the process that started them, however it ends (SIGKILL too): a
// small keeper process, forked once at the first child, holds one end of a socket whose
// other end is ours and is given each child's pidfd as the child starts. Once we are gone
// the socket reads as ended, and the keeper sends SIGTERM to every child still running (a
// controller then finishes its run at its next step), so that none runs on alone.
#pragma once

namespace runner {

// Hands the child of the pidfd to the keeper; the pidfd stays ours as well.
void keep_with_us(int pidfd);

// Forks the keeper now if it is not there yet. A keeper forked later holds what we have
// open (a directory's lock) until it has closed it, which under load may outlast us.
void start_child_keeper();

}  // namespace runner
