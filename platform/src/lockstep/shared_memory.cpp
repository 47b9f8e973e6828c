// The shared object of a lockstep world: made, opened and removed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

#include "lockstep.hpp"
#include "pucksim/input_error.hpp"

namespace pucksim::lockstep {

// Copies device state to and from its shared form, and manages the life of the memory that carries
// it. The creator sizes the object for its robots, fills it in and publishes it by writing the
// magic number last; a controller opening it checks the size, then the magic number, then the
// robot count before it uses a slot. Mapping owns one process's view, while the object's name
// lives on until it is removed separately. A field added to DeviceState must be copied in both
// directions here, or its changes stay on one side.
DeviceState state_of(const Device& d) {
    return {.samplingPeriodMs = d.samplingPeriodMs,
            .sinceReadingMs = d.sinceReadingMs,
            .due = d.due,
            .read = d.read,
            .pidReset = d.pidReset,
            .wgs84 = d.wgs84,
            .reading = d.reading,
            .targetPosition = d.targetPosition,
            .targetVelocity = d.targetVelocity,
            .maxVelocity = d.maxVelocity,
            .acceleration = d.acceleration,
            .maxTorque = d.maxTorque,
            .availableTorque = d.availableTorque,
            .minPosition = d.minPosition,
            .maxPosition = d.maxPosition,
            .pid = d.pid,
            .feedbackPeriodMs = d.feedbackPeriodMs,
            .speed = d.speed,
            .ledValue = d.ledValue,
            .channel = d.channel,
            .range = d.range};
}

// Overwrites only what DeviceState carries. The packet queue and fixed traits such as the device's
// kind keep the values of the side it is called on.
void set_state(Device& d, const DeviceState& s) {
    d.samplingPeriodMs = s.samplingPeriodMs;
    d.sinceReadingMs = s.sinceReadingMs;
    d.due = s.due;
    d.read = s.read;
    d.pidReset = s.pidReset;
    d.wgs84 = s.wgs84;
    d.reading = s.reading;
    d.targetPosition = s.targetPosition;
    d.targetVelocity = s.targetVelocity;
    d.maxVelocity = s.maxVelocity;
    d.acceleration = s.acceleration;
    d.maxTorque = s.maxTorque;
    d.availableTorque = s.availableTorque;
    d.minPosition = s.minPosition;
    d.maxPosition = s.maxPosition;
    d.pid = s.pid;
    d.feedbackPeriodMs = s.feedbackPeriodMs;
    d.speed = s.speed;
    d.ledValue = s.ledValue;
    d.channel = s.channel;
    d.range = s.range;
}

std::size_t shared_size(int robots) {
    // Shared already contains one slot, so three robots add two more, and a count of one or less
    // adds none.
    return sizeof(Shared) + sizeof(Slot) * static_cast<std::size_t>(robots > 1 ? robots - 1 : 0);
}

Mapping::Mapping(Mapping&& other) noexcept : shared_(other.shared_), size_(other.size_) {
    // A null pointer marks the source as empty, so its destructor unmaps nothing.
    other.shared_ = nullptr;
}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    // Without this test, assigning a mapping to itself would unmap the memory it goes on to hold.
    if (this != &other) {
        this->~Mapping();
        shared_ = other.shared_;
        size_ = other.size_;
        other.shared_ = nullptr;
    }
    return *this;
}

Mapping::~Mapping() {
    if (shared_ != nullptr) {
        munmap(shared_, size_);
        shared_ = nullptr;
    }
}

Mapping create_shared(const std::string& name, const std::vector<std::string>& robots,
                      const std::string& worldPath) {
    // O_EXCL makes a name already in use an error instead of joining another run's memory, and
    // 0600 keeps the object to the same user.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot make the shared memory " + name + ": " +
                                 std::strerror(errno));
    }
    const int count = static_cast<int>(robots.size());
    const std::size_t size = shared_size(count);
    // Growing a new object fills it with zeros, which the code below relies on for the ends of its
    // strings.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Kept at once, since the clean-up calls may change errno before the message is built.
        const int error = errno;
        close(fd);
        shm_unlink(name.c_str());
        throw std::runtime_error("cannot size the shared memory " + name + ": " +
                                 std::strerror(error));
    }
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid without its descriptor.
    close(fd);
    if (at == MAP_FAILED) {
        shm_unlink(name.c_str());
        throw std::runtime_error("cannot map the shared memory " + name + ": " +
                                 std::strerror(errno));
    }
    auto* shared = static_cast<Shared*>(at);
    shared->robots = count;
    shared->hostPid = getpid();
    // Asks for four cores per process, counting the host: three robots need (3 + 1) * 4 = 16.
    // Where the core count is unknown it reads as 0, and nobody spins.
    shared->spins = (count + 1) * 4 <= static_cast<int>(std::thread::hardware_concurrency());
    // Copies at most one byte less than the field holds, so the last byte stays zero and a longer
    // path is cut short but still ends.
    std::strncpy(shared->world, worldPath.c_str(), sizeof shared->world - 1);
    new (&shared->ended) std::atomic<int>(0);
    for (int i = 0; i < count; ++i) {
        Slot& slot = shared->slots[i];
        std::strncpy(slot.name, robots[static_cast<std::size_t>(i)].c_str(), nameBytes - 1);
        // The 1 shares the semaphore between processes; the 0 makes the first wait block until the
        // other side posts.
        sem_init(&slot.request, 1, 0);
        sem_init(&slot.reply, 1, 0);
        new (&slot.state) std::atomic<int>(static_cast<int>(SlotState::free));
    }
    // Last, so that a controller finds it whole or not at all. By the compilers' builtins,
    // as the web build's C++ library has no atomic_ref.
    __atomic_store_n(&shared->magic, magic, __ATOMIC_SEQ_CST);
    return {shared, size};
}

Mapping open_shared(const std::string& name) {
    const std::string shown = "PUCKSIM_LOCKSTEP=" + name;
    // Without O_CREAT, a mistyped name fails here instead of making an empty object.
    const int fd = shm_open(name.c_str(), O_RDWR, 0);
    if (fd < 0) {
        throw InputError(shown + ": no world of several robots is running under that name (" +
                         std::strerror(errno) + ")");
    }
    struct stat st {};
    // Checked before mapping, since reading fields beyond the object's end would kill the process
    // with a signal instead of giving an error.
    if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(Shared)) {
        close(fd);
        throw InputError(shown + ": not a world of several robots");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (at == MAP_FAILED) {
        throw InputError(shown + ": cannot be mapped: " + std::strerror(errno));
    }
    // Owned from here on, so the throw below unmaps it.
    Mapping mapping(static_cast<Shared*>(at), size);
    // The magic number is read first: once it is seen, the robot count written before it is there
    // too. That count must then fit the object's real size, so that no slot lies past its end.
    if (__atomic_load_n(&mapping->magic, __ATOMIC_SEQ_CST) != magic ||
        shared_size(mapping->robots) > size) {
        throw InputError(shown + ": not a world of several robots");
    }
    return mapping;
}

void remove_shared(const std::string& name) noexcept {
    // Takes away the name only: processes that have the object mapped go on using it, and its
    // memory is freed when the last of them unmaps it. A failure, such as a name already gone, is
    // ignored.
    shm_unlink(name.c_str());
}

}  // namespace pucksim::lockstep
