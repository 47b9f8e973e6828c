/*
 * Runs JavaScript programs in a Node.js child process that is started on the first run and kept
 * for later ones. A run sends one line of JSON to the child, waits for one line back and turns
 * that into a TemplateRun: the program's output, its error, or the reason why no engine could
 * serve. An error in the program leaves the child running for the next one, whereas a failure of
 * the engine itself is kept in broken_ and answers later runs without another try. In an
 * Emscripten build no child exists and a run reports no_engine at once.
 */
#include "template_engine.hpp"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "stop_signal.hpp"

extern char** environ;
#endif

namespace pucksim {

namespace {

// Keeps a missing or failed engine apart from a program that failed: this status is no_engine,
// with the reason in `text`, while a program's own error gives `failed`.
TemplateRun unavailable(std::string why) {
    TemplateRun run;
    run.status = TemplateRun::no_engine;
    run.text = std::move(why);
    return run;
}

}  // namespace

#ifdef __EMSCRIPTEN__

struct TemplateEngine::Process {};

TemplateEngine::TemplateEngine() = default;
TemplateEngine::~TemplateEngine() = default;

TemplateRun TemplateEngine::run(const std::string&, const std::string&, std::size_t, int) {
    return unavailable("this build has no JavaScript engine");
}

#else

namespace {

// Reads one job a line, {code, file, ms, most}, and answers each with one line, {out, said}
// or {error, line, said}. A fresh context has the language's own objects and nothing of
// Node's but a console, whose messages (at most 20) are what it said.
constexpr std::string_view helper = R"js(
'use strict';
const vm = require('vm');
let pending = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  pending += chunk;
  for (let end; (end = pending.indexOf('\n')) >= 0;) {
    const job = JSON.parse(pending.slice(0, end));
    pending = pending.slice(end + 1);
    process.stdout.write(JSON.stringify(run(job)) + '\n');
  }
});
function run(job) {
  const said = [];
  const say = (...args) => {
    if (said.length < 20) {
      let text = '';
      try {
        text = args.map(String).join(' ');
      } catch (ignored) {
        text = '(a message that cannot be written)';
      }
      said.push(text.length > 300 ? text.slice(0, 300) + '...' : text);
    }
  };
  const sandbox = Object.create(null);
  sandbox.console = {log: say, info: say, warn: say, error: say, debug: say};
  try {
    const script = new vm.Script(job.code, {filename: job.file});
    const out = String(script.runInNewContext(sandbox, {timeout: job.ms}));
    if (out.length > job.most) {
      return {error: 'it writes more than ' + job.most + ' bytes', line: 0, said};
    }
    return {out, said};
  } catch (e) {
    let what = 'an exception', stack = '';
    try {
      what = String(e);
      stack = String((e && e.stack) || '');
    } catch (ignored) {
    }
    if (e && e.code === 'ERR_SCRIPT_EXECUTION_TIMEOUT') {
      what = 'it runs longer than ' + job.ms + ' ms';
    }
    const at = stack.indexOf(job.file + ':');
    const line = at < 0 ? 0 : parseInt(stack.slice(at + job.file.length + 1), 10) || 0;
    return {error: what, line, said};
  }
}
)js";

// stat follows symbolic links, so a link to the engine counts. The regular file test is needed
// because a folder one may enter passes the X_OK check too.
bool executable(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Node.js as Debian installs it: node, or nodejs on older releases.
std::string find_engine() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return "";
    }
    // The name is the outer loop, so a `node` in a late folder wins over a `nodejs` in an early
    // one.
    for (const char* name : {"node", "nodejs"}) {
        std::string_view rest = path;
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string folder(rest.substr(0, colon));
            // An empty entry of PATH stands for the current folder: "/usr/bin::/bin" gives the
            // candidates /usr/bin/node, ./node and /bin/node.
            const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
            if (executable(candidate)) {
                return candidate;
            }
            // Without a colon the substr above has already taken the last entry whole, so the
            // search for this name ends here.
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    return "";
}

using Clock = std::chrono::steady_clock;

}  // namespace

// Owns the child and our two ends of its channels. The value -1 marks what is not held, which lets
// the destructor clean up after a start that failed halfway.
struct TemplateEngine::Process {
    pid_t pid = -1;
    int in = -1;   // the engine's standard input: a socket, so that a write to an engine
                   // that has ended fails rather than raising SIGPIPE in our process
    int out = -1;  // its standard output
    // Output read but not yet handed out as an answer. A read may stop in the middle of a line, so
    // the pieces are joined here until a newline comes.
    std::string pending;

    // Every answer has been read, and a template has nothing to finish: the engine may end
    // at once, even in the middle of a template that a stop signal interrupted.
    ~Process() {
        if (in >= 0) {
            ::close(in);
        }
        // The guard matters: kill with a pid of -1 would signal every process we have permission
        // to signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            // Waiting reaps the killed child, which would otherwise stay as a zombie; a signal
            // that interrupts the wait only makes it start again.
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (out >= 0) {
            ::close(out);
        }
    }

    // Empty when it has started, else why not.
    std::string start(const std::string& engine) {
        // Index 0 of each pair stays with us and index 1 goes to the child. All four are
        // close-on-exec; the copies that dup2 makes as descriptors 0 and 1 are not, so these
        // survive into the engine.
        int input[2];
        int output[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
            return std::string("no socket for it: ") + std::strerror(errno);
        }
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return std::string("no pipe for it: ") + std::strerror(errno);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[1], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Nothing else of ours: a pipe a parent waits on must not stay open in it.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Blocked and ignored signals are inherited through exec. An empty mask and default
        // actions keep our own signal settings from reaching the engine.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // The sanitizers' runtimes preloaded into us are not the engine's business.
        std::vector<char*> environment;
        // Only the pointers are copied; the strings remain those of our environment.
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) {
                environment.push_back(*e);
            }
        }
        environment.push_back(nullptr);
        std::string heap = "--max-old-space-size=256";
        std::string evaluate = "-e";
        std::string script(helper);
        std::string program = engine;
        char* arguments[] = {program.data(), heap.data(), evaluate.data(), script.data(), nullptr};
        const int error = ::posix_spawn(&pid, engine.c_str(), &actions, &attributes, arguments,
                                        environment.data());
        // From here on both outcomes share the clean-up. The child's ends must be closed in our
        // process: while we held output[1], reading `out` would never report the end of file that
        // tells us the engine has ended.
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(input[1]);
        ::close(output[1]);
        in = input[0];
        out = output[0];
        if (error != 0) {
            // A failed spawn leaves pid unspecified, so it is set back for the destructor, which
            // still closes `in` and `out`.
            pid = -1;
            return engine + " cannot be started: " + std::strerror(error);
        }
        ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
        ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK);
        return "";
    }

    // Sends one line and waits for the line that answers it; empty when answered, else
    // why not. A stop signal ends the wait.
    std::string ask(const std::string& line, std::string& answer, int waitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        std::size_t sent = 0;
        while (true) {
            // Checked on every turn, and poll below waits at most 200 ms, so a stop request is
            // noticed soon even while the engine is silent.
            stop_if_asked();
            const std::size_t end = pending.find('\n');
            if (end != std::string::npos) {
                answer = pending.substr(0, end);
                pending.erase(0, end + 1);
                return "";
            }
            if (Clock::now() > deadline) {
                // Whole seconds, rounded down: a program limit of 2500 ms makes waitMs 17500 and
                // the message says 17 s.
                return "it gave no answer within " + std::to_string(waitMs / 1000) + " s";
            }
            pollfd ready[2] = {{out, POLLIN, 0}, {in, POLLOUT, 0}};
            // The socket is polled only while something is left to send. Afterwards it would
            // nearly always be writable, and poll would return at once and spin.
            if (::poll(ready, sent < line.size() ? 2 : 1, 200) <= 0) {
                continue;
            }
            // Errors and hang-ups also lead to send, whose result then tells that the engine is
            // gone. A short send advances `sent`, and the rest follows on later turns.
            if (sent < line.size() && (ready[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                const ssize_t n = ::send(in, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    return "it stopped reading";
                }
                sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[65536];
                const ssize_t n = ::read(out, buffer, sizeof buffer);
                if (n == 0) {
                    return "it ended without an answer";
                }
                // A negative count, such as EAGAIN on this non-blocking pipe, is passed over; the
                // next turn polls again until the deadline.
                if (n > 0) {
                    pending.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
};

// Constructor and destructor are defined here, where Process is complete, as destroying the
// process_ pointer needs its full definition.
TemplateEngine::TemplateEngine() = default;
TemplateEngine::~TemplateEngine() = default;

TemplateRun TemplateEngine::run(const std::string& program, const std::string& file,
                                std::size_t mostBytes, int timeoutMs) {
    // Once set, broken_ is not cleared here, so a failing engine costs its search or its wait only
    // once.
    if (!broken_.empty()) {
        return unavailable(broken_);
    }
    if (!process_) {
        const std::string engine = find_engine();
        if (engine.empty()) {
            broken_ = "no JavaScript engine (node or nodejs) is on the PATH";
            return unavailable(broken_);
        }
        auto process = std::make_unique<Process>();
        if (std::string why = process->start(engine); !why.empty()) {
            broken_ = "the JavaScript engine " + why;
            return unavailable(broken_);
        }
        // Stored only after a successful start; a process that failed to start is destroyed on
        // return, which closes its descriptors.
        process_ = std::move(process);
    }
    const nlohmann::json job = {
        {"code", program}, {"file", file}, {"ms", timeoutMs}, {"most", mostBytes}};
    // Bytes that are not UTF-8 reach the engine as U+FFFD.
    const std::string line = job.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string answer;
    // The engine's start and the reading of a large answer have their time beside the
    // program's own.
    if (std::string why = process_->ask(line + "\n", answer, timeoutMs + 15000); !why.empty()) {
        broken_ = "the JavaScript engine " + why;
        // The child must go after a failed exchange: a late answer would otherwise be read as the
        // reply to the next job.
        process_.reset();
        return unavailable(broken_);
    }
    // With exceptions off, malformed text gives a discarded value, which is no object and so falls
    // through to the end.
    const nlohmann::json reply = nlohmann::json::parse(answer, nullptr, false);
    TemplateRun run;
    // Console messages are taken first, since they come with a success and with an error alike.
    if (reply.is_object() && reply.contains("said") && reply["said"].is_array()) {
        for (const auto& message : reply["said"]) {
            if (message.is_string()) {
                run.said.push_back(message.get<std::string>());
            }
        }
    }
    if (reply.is_object() && reply.contains("out") && reply["out"].is_string()) {
        run.status = TemplateRun::ok;
        run.text = reply["out"].get<std::string>();
        return run;
    }
    if (reply.is_object() && reply.contains("error") && reply["error"].is_string()) {
        run.status = TemplateRun::failed;
        run.text = reply["error"].get<std::string>();
        // The helper sends 0 when the error's stack names no line of the file.
        if (reply.contains("line") && reply["line"].is_number_integer()) {
            run.line = reply["line"].get<int>();
        }
        return run;
    }
    broken_ = "the JavaScript engine gave an answer that is not one";
    process_.reset();
    return unavailable(broken_);
}

#endif

}  // namespace pucksim
