#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.hpp"

extern char** environ;

namespace brontavel {

namespace {

std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Our environment less the token: git and the browser have no use for it.
std::vector<char*> childEnvironment() {
    std::vector<char*> out;
    for (char** e = environ; *e != nullptr; ++e)
        if (!startsWith(*e, "BRONTAVEL_TOKEN=")) out.push_back(*e);
    out.push_back(nullptr);
    return out;
}

// Spawns argv with stdin from /dev/null, stdout to outFd and stderr to errFd (each /dev/null when -1).
pid_t spawn(const std::vector<std::string>& argv, const std::string& dir, int outFd, int errFd, bool detach) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A browser started for us must not die with our Ctrl+C.
    if (detach) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    auto args = cArgs(argv);
    auto env = childEnvironment();
    if (posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), env.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Of a child's standard error only the start is kept: its first lines say what went wrong.
constexpr size_t errorsKept = 65536;

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace

std::optional<std::string> runCapture(const std::vector<std::string>& argv, const std::string& dir) {
    return runCapture(Context{}, argv, dir);
}

std::optional<std::string> runCapture(const Context& ctx, const std::vector<std::string>& argv,
                                      const std::string& dir) {
    ChildRun run = runChild(ctx, argv, dir);
    if (!run.succeeded) return std::nullopt;
    return std::move(run.out);
}

ChildRun runChild(const Context& ctx, const std::vector<std::string>& argv, const std::string& dir) {
    ChildRun run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    pid_t pid = spawn(argv, dir, out[1], err[1], false);
    close(out[1]);
    close(err[1]);
    if (pid > 0) {
        // SIGTERM lets git remove its lock files. The child is reaped only once this is gone, so
        // the pid can't have been reused when it is signalled.
        auto stop = ctx.onCancel([pid] { kill(pid, SIGTERM); });
        // Both pipes at once, so a child that fills one while we wait on the other never stalls.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.errors};
        char buf[65536];
        for (int open = 2; open > 0;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else if (i == 0 || run.errors.size() < errorsKept) {
                    sinks[i]->append(buf, static_cast<size_t>(n));
                }
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (pid <= 0) return run;
    run.started = true;
    int status = waitFor(pid);
    run.succeeded = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void startDetached(const std::vector<std::string>& argv) {
    // Not waited for: the run ends soon after, and the launcher is reaped with it.
    spawn(argv, {}, -1, -1, true);
}

}  // namespace brontavel
