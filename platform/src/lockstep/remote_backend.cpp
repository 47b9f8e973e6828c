// A controller in a lockstep world keeps its robot's devices as a world of its own would
// (the same registry and fields, so every call answers as in a run alone) and hands each
// step to the host: the devices' state and the packets sent go over, the readings and the
// packets received come back.
#include "remote_backend.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "lockstep.hpp"
#include "pucksim/input_error.hpp"
#include "warnings.hpp"
#include "world_backend.hpp"

namespace pucksim {
namespace {

using namespace lockstep;

// Carries a robot's steps across shared memory while its devices live in a local world that is
// never stepped here. Joining builds that world, claims the slot bearing the robot's name and
// wraps both in the backend. A step then fills the slot, posts the request semaphore, waits for
// the reply and copies the results back into the local devices. The slot is plain memory without a
// lock: the two semaphores alone decide whose turn it is, so it may be touched only before the
// request or after the reply. Leaving is final, and later steps return -1.
class RemoteBackend final : public Backend {
  public:
    RemoteBackend(std::unique_ptr<WorldBackend> local, Mapping shared, Slot& slot)
        : local_(std::move(local)), shared_(std::move(shared)), slot_(slot) {}

    DeviceRegistry& robot() override { return local_->robot(); }
    const RobotInfo& info() const override { return local_->info(); }

    int step(int durationMs) override {
        if (shared_->ended.load() != 0 || left_) {
            return -1;
        }
        auto& all = robot().all();
        slot_.deviceCount = static_cast<int>(all.size());
        slot_.outCount = 0;
        slot_.outBytes = 0;
        // The index d is the device's identity on both sides, so the two registries must list the
        // robot's devices in the same order.
        for (std::size_t d = 0; d < all.size() && d < mostDevices; ++d) {
            Device& device = all[d];
            slot_.devices[d] = state_of(device);
            if (device.kind == DeviceKind::emitter) {
                for (const Packet& p : device.packets) {
                    const Sent sent{.device = static_cast<int>(d),
                                    .channel = p.channel,
                                    .range = p.range,
                                    .size = static_cast<std::uint32_t>(p.data.size())};
                    // Each packet starts where the last one's padding ended: with a 24-byte
                    // header, 10 bytes of data take 24 + 16 = 40, so the next header stays aligned
                    // to 8.
                    slot_.outBytes += static_cast<std::uint32_t>(
                        write_packet(slot_.outbox, slot_.outBytes, sent, p.data));
                    ++slot_.outCount;
                }
                // Emptied once copied, or the next step would send the same packets again.
                device.packets.clear();
            }
        }
        slot_.duration = durationMs;
        // Hands the slot over; everything the host reads must be written before this post.
        sem_post(&slot_.request);
        // A run's end can show in two ways: no reply comes, or the host answers a robot in
        // mid-step with -1. Either way the devices keep their old state.
        if (!wait_reply() || slot_.result < 0) {
            return -1;
        }
        for (std::size_t d = 0; d < all.size() && d < mostDevices; ++d) {
            // What this side alone keeps: the packets queued.
            std::vector<Packet> kept = std::move(all[d].packets);
            set_state(all[d], slot_.devices[d]);
            all[d].packets = std::move(kept);
        }
        read_packets<Received>(slot_.inbox, slot_.inCount, [&](const Received& r, auto data) {
            if (r.device >= 0 && static_cast<std::size_t>(r.device) < all.size()) {
                // Appended after the packets still queued, so the queue stays in order of arrival.
                all[static_cast<std::size_t>(r.device)].packets.push_back(
                    {.data = std::move(data), .strength = r.strength, .direction = r.direction});
            }
        });
        if (slot_.inDropped > 0) {
            warn(Warning::badValue, {"receiver", 90}, [&] {
                return "receiver: " + std::to_string(slot_.inDropped) +
                       " packets in one step beyond the " + std::to_string(inboxBytes) +
                       " bytes a step can carry were lost";
            });
        }
        return slot_.result;
    }

    bool shares_world() const override { return true; }

    // The host takes `finished` as leave for the other robots to go on, but `left` ends the run
    // for all of them. A second call does nothing, so the first reason stands.
    void leave(bool runOver) override {
        if (left_) {
            return;
        }
        left_ = true;
        slot_.state.store(static_cast<int>(runOver ? SlotState::finished : SlotState::left));
        // Posted after the state is stored, so that a host waiting for this robot's next step
        // wakes and finds it gone instead of reading a step from the slot.
        sem_post(&slot_.request);
    }

  private:
    // False when the run ended meanwhile, or its host is gone.
    bool wait_reply() {
        // Spins briefly first, then sleeps in slices of 50 ms, looking after each for a run that
        // ended or a host that died without replying.
        if (take_soon(&slot_.reply, shared_->spins)) {
            return true;
        }
        for (;;) {
            const timespec until = soon();
            if (sem_timedwait(&slot_.reply, &until) == 0) {
                return true;
            }
            if (shared_->ended.load() != 0) {
                return false;
            }
            // Signal 0 sends nothing and only asks whether the process exists. Other errors, such
            // as a lack of permission, still mean that it does, so only ESRCH counts.
            if (kill(shared_->hostPid, 0) != 0 && errno == ESRCH) {
                say("the world this robot ran in has gone (its process " +
                    std::to_string(shared_->hostPid) + " ended); the run ends here");
                return false;
            }
        }
    }

    std::unique_ptr<WorldBackend> local_;
    Mapping shared_;
    // Points into the memory mapped by shared_, so it is valid only as long as that member holds
    // the mapping.
    Slot& slot_;
    bool left_ = false;
};

}  // namespace

std::unique_ptr<Backend> join_lockstep_world(const Settings& settings) {
    // The host writes the tracks; the robot's own world only names its devices.
    Mapping shared = open_shared(*settings.lockstep);
    Settings own = settings;
    own.trackPath.reset();
    own.devicesPath.reset();
    // A controller started without a world path takes the host's, so that both build their devices
    // from the same file.
    if (!own.worldPath) {
        own.worldPath = std::string(shared->world);
    }
    auto local = make_world_backend(own);
    const std::string& name = local->info().name;
    for (int i = 0; i < shared->robots; ++i) {
        Slot& slot = shared->slots[i];
        if (name != slot.name) {
            continue;
        }
        int expected = static_cast<int>(SlotState::free);
        // Claims the slot in one atomic step: of two controllers started for the same robot, one
        // gets it and the other throws. A slot never returns to free, so a robot whose controller
        // has left cannot be joined again.
        if (!slot.state.compare_exchange_strong(expected, static_cast<int>(SlotState::attached))) {
            throw InputError("PUCKSIM_LOCKSTEP=" + *settings.lockstep + ": the robot '" + name +
                             "' has a controller already");
        }
        // The host watches this process to tell a crashed controller from a slow one.
        slot.pid = getpid();
        // Moving the mapping hands over its pointer and leaves the memory where it is, so `slot`
        // still refers to the same place.
        return std::make_unique<RemoteBackend>(std::move(local), std::move(shared), slot);
    }
    std::string names;
    for (int i = 0; i < shared->robots; ++i) {
        names += std::string(i == 0 ? "" : ", ") + "'" + shared->slots[i].name + "'";
    }
    throw InputError("PUCKSIM_LOCKSTEP=" + *settings.lockstep + ": the world runs no robot '" +
                     name + "' (it waits for " + names + "); set PUCKSIM_ROBOT to one of them");
}

}  // namespace pucksim
