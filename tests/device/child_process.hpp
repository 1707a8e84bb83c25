#pragma once
// Test helper: starts a program (the device simulator, a python FTP server, the
// command-line tool) as a child process and reads what it prints.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvx::test {

/// A long-running child; stopped with SIGTERM when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// The first line of its standard output that contains `text`; throws
    /// when the child ends or the time runs out first.
    std::string wait_for_line(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Everything it printed on standard output so far.
    std::string output() const;
    void stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool ended_ = false;
};

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

/// Runs a program to its end (killed after `timeout`), in `cwd` when given.
RunResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                      const std::string& cwd = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60));

/// Value of "name=NUMBER" in a line such as "devsim ready ftp=1234 modbus=...".
int field_of(const std::string& line, const std::string& name);

}  // namespace kvx::test
