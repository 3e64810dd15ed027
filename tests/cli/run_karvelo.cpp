/*
 * Starts the program with posix_spawn, gathers its standard output through a pipe until end of
 * file, then reaps it and turns the wait status into an exit status. Only a failure to create the
 * pipe or start the program throws; how the program itself ended is left to the caller to check.
 */
#include "run_karvelo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> ProgramResult::lines() const {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        out.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

ProgramResult run_karvelo(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {KARVELO_BINARY};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into storage, which must not grow or change until the spawn.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_storage = {"SDL_VIDEODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e) {
        // The caller's own value is dropped so that the dummy driver is the sole setting.
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) env_storage.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& s : env_storage) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read would never report end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + storage[0]);
    }

    ProgramResult result;
    char buffer[4096];
    // Drain before waiting: a child blocked on a full pipe would never exit.
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}
