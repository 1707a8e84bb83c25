/*
 * Starts other programs with posix_spawn and collects what they print through pipes. ChildProcess
 * is for a program that keeps running: a reader thread appends its output to a buffer under a
 * mutex and wakes callers waiting for a line, and stopping ends the child before the thread is
 * joined. run_program instead stays in the calling thread until the program ends or its time is
 * up, and returns both streams with the exit code.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kvx::test {

namespace {

// Inherited entries whose name is in extra are skipped, so no name occurs twice. With HOME set to
// /x in extra, HOME=/old is left out and HOME=/x is added at the end.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (!extra.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

// The pointers lead into strings, which must stay alive and unchanged while they are used. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& extra, int out_fd, int err_fd,
            const std::string& cwd = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 stay open in the new program, while the pipe ends themselves close
    // there because of O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    auto env = environment_with(extra);
    auto argp = pointers(argv);
    auto envp = pointers(env);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno.
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    try {
        // Standard error goes to the parent's own descriptor 2, so only standard output is
        // captured.
        pid_ = spawn(argv, env, fds[1], 2);
    } catch (...) {
        // The destructor does not run when a constructor throws, so both ends are closed here.
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // While the parent held a write end, the reader would never see the end of the output.
    close(fds[1]);
    out_fd_ = fds[0];
    reader_ = std::thread([this] {
        char buf[4096];
        for (;;) {
            ssize_t n = read(out_fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // Locked only after read returns, so a read that blocks does not hold up callers who
            // want the output.
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                changed_.notify_all();
                return;
            }
            output_.append(buf, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
    });
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::stop() {
    // pid_ and out_fd_ become -1 once released, so a second call, as from the destructor, does
    // nothing.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Joined before the descriptor is closed, so the thread cannot read from a number that was
    // closed or given to another file.
    if (reader_.joinable()) reader_.join();
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
}

std::string ChildProcess::wait_for_line(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // One deadline covers the whole wait, so steady output without the wanted line does not extend
    // it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each pass scans from the beginning, so a line printed before the call is found too.
        std::size_t start = 0;
        while (start < output_.size()) {
            std::size_t end = output_.find('\n', start);
            // A piece without its line break is not tested yet: of "ready\npor" only "ready" is.
            if (end == std::string::npos) break;
            std::string line = output_.substr(start, end - start);
            if (line.find(text) != std::string::npos) return line;
            start = end + 1;
        }
        // Checked after the scan, so a line printed just before the end is still returned.
        if (ended_) throw std::runtime_error("child ended before printing '" + text + "': " + output_);
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout)
            throw std::runtime_error("timed out waiting for '" + text + "': " + output_);
    }
}

std::string ChildProcess::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

RunResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string& cwd, std::chrono::milliseconds timeout) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = spawn(argv, env, out[1], err[1], cwd);
    close(out[1]);
    close(err[1]);
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both pipes are watched together; reading one to its end first could leave the child blocked
    // on the other once that is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream drops out while the
                // index still tells the two apart.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal gives 128 plus its number, so a program killed at the timeout returns 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int field_of(const std::string& line, const std::string& name) {
    auto at = line.find(name + "=");
    if (at == std::string::npos) throw std::runtime_error("no " + name + " in: " + line);
    // stoi stops at the first character that is no digit: "port=2404 id=7" gives 2404 for port.
    return std::stoi(line.substr(at + name.size() + 1));
}

}  // namespace kvx::test
