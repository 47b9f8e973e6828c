// The host's loop. The world moves a basic step at a time; before each, every robot whose
// control step has ended has handed in its next one, so a controller stepping 64 ms in a
// 32 ms world takes two basic steps per call while one stepping 32 ms takes one. Packets
// sent with a step's request are delivered at the end of the next basic step, to every
// other robot's receiver on their channel within their range, and handed to that robot
// with the reply that ends its step.
#include "world_host.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>

#include "shared_world.hpp"

namespace pucksim::lockstep {
namespace {

using Clock = std::chrono::steady_clock;

// A controller's process, watched by a descriptor that becomes readable when it ends;
// it need not be our child.
class Watched {
  public:
    Watched() = default;
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    ~Watched() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Whether the process of `pid` has ended (or never was).
    bool ended(pid_t pid) {
#ifdef SYS_pidfd_open
        if (fd_ < 0) {
            fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            if (fd_ < 0) {
                return errno == ESRCH;
            }
        }
        pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
        return poll(&p, 1, 0) > 0;
#else
        return kill(pid, 0) != 0 && errno == ESRCH;
#endif
    }

  private:
    int fd_ = -1;
};

struct InFlight {
    std::size_t from;
    std::size_t emitter;  // its index in the sender's devices
    Packet packet;
};

bool infra_red(const Device& d) {
    return d.sensorType == SensorType::infraRed;
}

// Whether `receiver` takes a packet of `emitter`'s on `channel`: a radio's (or a serial
// one's) on a radio, an infra-red one's on an infra-red.
bool hears(const Device& receiver, const Device& emitter, int channel) {
    return receiver.kind == DeviceKind::receiver && receiver.enabled() &&
           infra_red(receiver) == infra_red(emitter) &&
           (receiver.channel == -1 || channel == -1 || receiver.channel == channel);
}

// Whether the direction (dx, dy) lies in the cone of `aperture` about the heading `angle`
// (-1: every way).
bool within_cone(double aperture, double angle, double dx, double dy) {
    if (aperture < 0.0) {
        return true;
    }
    const double off = std::remainder(std::atan2(dy, dx) - angle, 2.0 * std::numbers::pi);
    return std::fabs(off) <= aperture / 2.0;
}

class Host {
  public:
    Host(Shared& shared, const WorldDescription& world, const Settings& settings,
         const HostOptions& options)
        : shared_(shared),
          options_(options),
          world_(world, settings, members(options)),
          n_(world_.size()),
          watched_(n_),
          counts_(n_, 0),
          remaining_(n_, 0),
          stepping_(n_, false),
          done_(n_, false),
          inboxes_(n_) {}

    HostEnd run() {
        for (;;) {
            for (std::size_t i = 0; i < n_; ++i) {
                if (done_[i] || stepping_[i] || take_request(i)) {
                    continue;
                }
                // One whose run is over stands while the others go on to the ends of theirs.
                if (end_.how != HostEnd::How::finished) {
                    return end_all();
                }
                done_[i] = true;
            }
            if (std::all_of(done_.begin(), done_.end(), [](bool d) { return d; })) {
                end_.robot.clear();
                return end_all();
            }
            world_.basic_step(stepping_);
            timeMs_ += world_.world().basicTimeStepMs;
            deliver();
            for (std::size_t i = 0; i < n_; ++i) {
                if (stepping_[i] && --remaining_[i] == 0) {
                    reply(i, world_.end(i, counts_[i]));
                }
            }
        }
    }

  private:
    static std::vector<SharedWorld::Member> members(const HostOptions& options) {
        std::vector<SharedWorld::Member> all;
        for (const HostMember& m : options.members) {
            all.push_back({m.robot, m.trackPath, m.devicesPath, m.start});
        }
        return all;
    }

    Slot& slot(std::size_t i) { return shared_.slots[i]; }

    // Waits for robot i's next request; false when the run ends instead (end_ says why).
    bool take_request(std::size_t i) {
        Slot& s = slot(i);
        const auto since = Clock::now();
        for (bool posted = take_soon(&s.request, shared_.spins); !posted;) {
            const timespec until = soon();
            posted = sem_timedwait(&s.request, &until) == 0;
            const auto state = static_cast<SlotState>(s.state.load());
            if (state == SlotState::finished || state == SlotState::left) {
                return ending(
                    state == SlotState::finished ? HostEnd::How::finished : HostEnd::How::left, i);
            }
            if (posted) {
                break;
            }
            if (state == SlotState::attached && watched_[i].ended(s.pid)) {
                return ending(HostEnd::How::crashed, i);
            }
            if (options_.stopped()) {
                return ending(HostEnd::How::stopped, i, false);
            }
            if (options_.timeoutSeconds &&
                std::chrono::duration<double>(Clock::now() - since).count() >
                    *options_.timeoutSeconds) {
                return ending(HostEnd::How::timedOut, i);
            }
        }
        // A controller that leaves posts its request too.
        if (const auto state = static_cast<SlotState>(s.state.load());
            state == SlotState::finished || state == SlotState::left) {
            return ending(
                state == SlotState::finished ? HostEnd::How::finished : HostEnd::How::left, i);
        }
        DeviceRegistry& devices = world_.devices(i);
        auto& all = devices.all();
        for (std::size_t d = 0; d < all.size() && d < mostDevices; ++d) {
            set_state(all[d], s.devices[d]);
        }
        read_packets<Sent>(s.outbox, s.outCount, [&](const Sent& sent, auto data) {
            Packet packet{.data = std::move(data), .channel = sent.channel, .range = sent.range};
            inFlight_.push_back({i, static_cast<std::size_t>(sent.device), std::move(packet)});
        });
        counts_[i] = world_.begin(i, s.duration);
        remaining_[i] = counts_[i];
        stepping_[i] = true;
        if (counts_[i] == 0) {
            reply(i, world_.end(i, 0));
        }
        return true;
    }

    bool ending(HostEnd::How how, std::size_t i, bool named = true) {
        end_.how = how;
        if (named) {
            end_.robot = slot(i).name;
        }
        end_.timeMs = timeMs_;
        return false;
    }

    void deliver() {
        for (InFlight& f : inFlight_) {
            const Device& emitter = world_.devices(f.from).all().at(f.emitter);
            const PlanePoint from = world_.centre(f.from);
            const double sending = world_.angle(f.from);
            for (std::size_t k = 0; k < n_; ++k) {
                if (k == f.from) {
                    continue;
                }
                const PlanePoint to = world_.centre(k);
                const double dx = from.u - to.u;
                const double dy = from.v - to.v;
                const double r = std::sqrt(dx * dx + dy * dy);
                if (f.packet.range >= 0.0 && r > f.packet.range) {
                    continue;
                }
                const double a = world_.angle(k);
                const double c = std::cos(a);
                const double sn = std::sin(a);
                Packet heard = f.packet;
                heard.strength = 1.0 / (r * r);
                heard.direction =
                    r > 0.0 ? std::array{(c * dx + sn * dy) / r, (-sn * dx + c * dy) / r, 0.0}
                            : std::array{1.0, 0.0, 0.0};
                // Infra-red goes in its cones, and no solid may stand between.
                const bool sees =
                    !infra_red(emitter) || (within_cone(emitter.aperture, sending, -dx, -dy) &&
                                            world_.clear_between(from, to));
                const auto& devices = world_.devices(k).all();
                for (std::size_t d = 0; d < devices.size(); ++d) {
                    const Device& receiver = devices[d];
                    if (hears(receiver, emitter, f.packet.channel) &&
                        (!infra_red(receiver) ||
                         (sees && within_cone(receiver.aperture, a, dx, dy)))) {
                        inboxes_[k].push_back({static_cast<int>(d), heard});
                    }
                }
            }
        }
        inFlight_.clear();
    }

    void reply(std::size_t i, int passed) {
        Slot& s = slot(i);
        const auto& all = world_.devices(i).all();
        for (std::size_t d = 0; d < all.size() && d < mostDevices; ++d) {
            s.devices[d] = state_of(all[d]);
        }
        s.inCount = 0;
        s.inBytes = 0;
        s.inDropped = 0;
        for (const auto& [device, packet] : inboxes_[i]) {
            const std::size_t need = sizeof(Received) + padded(packet.data.size());
            if (s.inBytes + need > inboxBytes) {
                ++s.inDropped;
                continue;
            }
            const Received r{.device = device,
                             .size = static_cast<std::uint32_t>(packet.data.size()),
                             .strength = packet.strength,
                             .direction = packet.direction};
            s.inBytes +=
                static_cast<std::uint32_t>(write_packet(s.inbox, s.inBytes, r, packet.data));
            ++s.inCount;
        }
        inboxes_[i].clear();
        s.result = passed;
        stepping_[i] = false;
        sem_post(&s.reply);
    }

    HostEnd end_all() {
        shared_.ended.store(1);
        for (std::size_t i = 0; i < n_; ++i) {
            if (stepping_[i]) {
                slot(i).result = -1;
                sem_post(&slot(i).reply);
            }
            world_.finish(i);
        }
        return end_;
    }

    Shared& shared_;
    const HostOptions& options_;
    SharedWorld world_;
    std::size_t n_;
    std::vector<Watched> watched_;
    std::vector<int> counts_;
    std::vector<int> remaining_;
    std::vector<bool> stepping_;
    std::vector<bool> done_;  // its controller left once its run was over
    std::vector<InFlight> inFlight_;
    std::vector<std::vector<std::pair<int, Packet>>> inboxes_;
    long long timeMs_ = 0;
    HostEnd end_;
};

}  // namespace

HostEnd run_world_host(Shared& shared, const WorldDescription& world, const Settings& settings,
                       const HostOptions& options) {
    Host host(shared, world, settings, options);
    return host.run();
}

}  // namespace pucksim::lockstep
