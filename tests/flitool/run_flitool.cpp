/*
 * Starts the flitool binary with its three standard streams redirected, waits for it to end, and
 * gathers the exit status and what it wrote into a ToolRun. The public functions are thin wrappers
 * that differ only in what they pass to one shared helper. Standard error goes to a file in a
 * temporary directory or to a pseudo-terminal, and the terminal has to be drained while the tool
 * still runs.
 */
#include "run_flitool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "temp_file.h"

extern char** environ;

namespace {

// A file that cannot be opened gives an empty string, which is how `out` ends up empty when
// standard output was sent to a path of the caller's.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::vector<std::string> ToolRun::err_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {

ToolRun run(const std::vector<std::string>& args, bool terminal,
            const std::string& input = "/dev/null", const std::string& output = "") {
    std::vector<std::string> storage = {FLITOOL_BINARY};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `storage`, so `storage` must be complete before this loop
    // and must not change until the spawn.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    // Files, not pipes: nothing can fill up and stall the tool.
    testing_pc::TempDir dir;
    const std::string out_path = dir.path() + "/out";
    const std::string err_path = dir.path() + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(
        &actions, 1, output.empty() ? out_path.c_str() : output.c_str(), O_WRONLY | O_CREAT, 0600);
    int terminal_fd = -1;
    if (terminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        terminal_fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_fd < 0 || grantpt(terminal_fd) != 0 || unlockpt(terminal_fd) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        posix_spawn_file_actions_addopen(&actions, 2, ptsname(terminal_fd), O_WRONLY | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
    }
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + storage[0]);
    int status = 0;
    std::string said;  // what went to the terminal, read as it comes so that it never fills
    // On a terminal the wait does not block, and the 20 ms poll paces the loop. Once the tool has
    // ended, one more pass with a zero timeout collects what is still buffered. Without a terminal
    // waitpid blocks and the next pass leaves the loop.
    for (bool done = false;;) {
        if (terminal_fd >= 0) {
            pollfd p{terminal_fd, POLLIN, 0};
            char buffer[4096];
            while (poll(&p, 1, done ? 0 : 20) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = read(terminal_fd, buffer, sizeof buffer);
                if (n <= 0) break;
                said.append(buffer, static_cast<size_t>(n));
            }
        }
        if (done) break;
        const pid_t ended = waitpid(pid, &status, terminal_fd >= 0 ? WNOHANG : 0);
        if (ended == pid) done = true;
        if (ended < 0 && errno != EINTR) break;
    }
    ToolRun result;
    // After a death by signal WIFEXITED is false and the status keeps its initial -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = slurp(out_path);
    result.err = terminal_fd >= 0 ? said : slurp(err_path);
    if (terminal_fd >= 0) close(terminal_fd);
    return result;
}

}  // namespace

ToolRun run_flitool(const std::vector<std::string>& args) {
    return run(args, false);
}

ToolRun run_flitool_on_terminal(const std::vector<std::string>& args) {
    return run(args, true);
}

ToolRun run_flitool_with_input(const std::vector<std::string>& args, const std::string& input) {
    return run(args, false, input);
}

ToolRun run_flitool_with_output(const std::vector<std::string>& args, const std::string& output) {
    return run(args, false, "/dev/null", output);
}
