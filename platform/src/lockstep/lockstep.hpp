// A world of several robots run in lockstep: one physics world (shared_world.hpp), held by
// a world host (world_host.cpp), and a controller process per robot, whose library hands
// each step over to the host and waits for its end (remote_backend.cpp). They meet in one
// POSIX shared-memory object, a slot per robot, each with a pair of process-shared
// semaphores: the controller posts its request (the step's duration and its devices'
// state: commands, sampling periods, packets sent), the host posts the reply once every
// robot's step has been taken to its end (readings, packets received). A round trip is two
// semaphore hand-overs and two copies of a few kilobytes.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "devices.hpp"

namespace pucksim::lockstep {

inline constexpr std::uint32_t magic = 0x70756b32;  // "puk2"
inline constexpr std::size_t mostDevices = 64;
inline constexpr std::size_t nameBytes = 128;
inline constexpr std::size_t outboxBytes = 64 * 1024;
inline constexpr std::size_t inboxBytes = 256 * 1024;

// What either side may change of a device between two steps.
struct DeviceState {
    int samplingPeriodMs;
    long long sinceReadingMs;
    bool due, read, pidReset, wgs84;
    std::array<double, 3> reading;
    double targetPosition, targetVelocity, maxVelocity, acceleration, maxTorque, availableTorque,
        minPosition, maxPosition;
    std::array<double, 3> pid;
    int feedbackPeriodMs;
    std::array<double, 3> speed;
    int ledValue;
    int channel;
    double range;
};

DeviceState state_of(const Device& device);
void set_state(Device& device, const DeviceState& state);

enum class SlotState : int {
    free,      // no controller yet
    attached,  // a controller steps it
    finished,  // its controller left once its run had ended
    left,      // its controller left (or ended) while the run went on
};

struct Slot {
    char name[nameBytes];
    sem_t request;
    sem_t reply;
    std::atomic<int> state;
    pid_t pid;
    int duration;  // asked for, ms
    int result;    // ms passed, or -1: the run has ended
    int deviceCount;
    DeviceState devices[mostDevices];
    // Packets sent in the step: each a Sent header, then its bytes, padded to 8.
    std::uint32_t outCount;
    std::uint32_t outBytes;
    alignas(8) unsigned char outbox[outboxBytes];
    // Packets that arrived: each a Received header, then its bytes, padded to 8.
    std::uint32_t inCount;
    std::uint32_t inBytes;
    std::uint32_t inDropped;  // did not fit the inbox
    alignas(8) unsigned char inbox[inboxBytes];
};

struct Sent {
    int device;  // the emitter's index in the robot's devices
    int channel;
    double range;
    std::uint32_t size;
};

struct Received {
    int device;  // the receiver's index
    std::uint32_t size;
    double strength;
    std::array<double, 3> direction;
};

struct Shared {
    std::uint32_t magic;
    int robots;
    pid_t hostPid;
    // Whether a wait spins before it sleeps: only while the host and the controllers are
    // few beside the machine's cores, since spinners would take each other's time.
    bool spins;
    std::atomic<int> ended;  // the run has ended: every step now returns -1
    char world[4096];        // the world's path, for a controller started by hand
    Slot slots[1];           // `robots` of them
};

// Takes the semaphore if it is posted within a short spin, without sleeping: the other side
// of a step is usually that quick (a controller's step takes microseconds), and a sleep and
// its wake-up cost more than that. False when it was not, or when `spins` is false; then
// block on it.
inline bool take_soon(sem_t* semaphore, bool spins) {
    for (int i = 0; spins && i < 1000; ++i) {
        if (sem_trywait(semaphore) == 0) {
            return true;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

inline constexpr std::size_t padded(std::size_t n) {
    return (n + 7) & ~std::size_t{7};
}

// The packets of a box (an outbox's Sent, an inbox's Received headers), each handed to
// `each` with its header and its bytes.
template <class Header, class Each>
void read_packets(const unsigned char* box, std::uint32_t count, Each each) {
    const unsigned char* at = box;
    for (std::uint32_t k = 0; k < count; ++k) {
        Header header{};
        std::memcpy(&header, at, sizeof header);
        at += sizeof header;
        each(header, std::vector<unsigned char>(at, at + header.size));
        at += padded(header.size);
    }
}

// A packet put at `used` bytes into a box; the bytes it took.
template <class Header>
std::size_t write_packet(unsigned char* box, std::size_t used, const Header& header,
                         const std::vector<unsigned char>& data) {
    std::memcpy(box + used, &header, sizeof header);
    std::memcpy(box + used + sizeof header, data.data(), data.size());
    return sizeof header + padded(data.size());
}

// 50 ms from now, as sem_timedwait takes it: a wait that looks about it that often.
inline timespec soon() {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 50'000'000;
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000;
    }
    return until;
}

std::size_t shared_size(int robots);

// A mapping of the shared object, unmapped when dropped.
class Mapping {
  public:
    Mapping() = default;
    Mapping(Shared* shared, std::size_t size) : shared_(shared), size_(size) {}
    Mapping(Mapping&& other) noexcept;
    Mapping& operator=(Mapping&& other) noexcept;
    ~Mapping();
    Shared* get() const { return shared_; }
    Shared* operator->() const { return shared_; }

  private:
    Shared* shared_ = nullptr;
    std::size_t size_ = 0;
};

// Made by whoever holds the world (the runner), for the robots named; throws
// std::runtime_error. The name is that of shm_open, "/pucksim-...".
Mapping create_shared(const std::string& name, const std::vector<std::string>& robots,
                      const std::string& worldPath);
// Opened by a controller; throws InputError naming what is wrong.
Mapping open_shared(const std::string& name);
void remove_shared(const std::string& name) noexcept;

}  // namespace pucksim::lockstep
