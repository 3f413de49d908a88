// Times commands for bench/run without starting any other process in the
// timed window: each run of a command is posix_spawn to wait4 on the
// monotonic clock, its standard input and output opened by the spawned
// child itself (as a shell's redirections are), and the runs of all the
// commands alternate, the first of each round moving by one. Prints, for
// each command, its name and the medians of its wall time and of its CPU
// time (user and system, of it and its threads), in milliseconds.
//
//   zirk_bench_timer RUNS [-S] [-W] COMMAND...
//   COMMAND:  -n NAME [-i IN] [-o OUT] [-r FILE] [-f] [-e VAR=VALUE] -- PROGRAM ARG... ;
//
// -S syncs the disk before each run, outside the window; -W runs each
// command once untimed first (the files cached, the outputs there to be
// replaced). -i and -o give the command's standard input and output (the
// output truncated, in the window); -r removes FILE before the run,
// outside the window, so that the run makes it anew; -f syncs OUT to the
// disk after the command, in the window, as `sync OUT` does; -e sets a
// variable in its environment. Standard error goes to /dev/null, and so
// does standard output where -o is not given. A run that fails ends the
// timing with its status.
//
//   zirk_bench_timer --busy
//
// spins on one CPU until it is ended by a signal: bench/run's load.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct command {
    std::string name;
    std::string in, out;
    std::string remove;
    bool sync_out = false;
    std::vector<char *> argv, environment;
    std::vector<double> wall_ms, cpu_ms;
};

double ms_between(const timespec &from, const timespec &to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

double ms_of(const timeval &t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: zirk_bench_timer RUNS [-S] [-W] {-n NAME [-i IN] [-o OUT] [-r FILE] [-f] [-e VAR=VALUE] -- PROGRAM ARG... ;}...\n"
                         "       zirk_bench_timer --busy\n");
    std::exit(2);
}

// One run of c, timed. Returns false where it could not be run or failed.
bool run_once(command &c)
{
    if (!c.remove.empty() && unlink(c.remove.c_str()) != 0 && errno != ENOENT)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, c.in.empty() ? "/dev/null" : c.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, c.out.empty() ? "/dev/null" : c.out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, c.argv[0], &actions, nullptr, c.argv.data(), c.environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "zirk_bench_timer: %s: %s\n", c.argv[0], std::strerror(error));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return false;
    bool synced = true;
    if (c.sync_out) {
        const int fd = open(c.out.c_str(), O_RDONLY);
        synced = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !synced) {
        std::fprintf(stderr, "zirk_bench_timer: %s failed (status %d)\n", c.name.c_str(), status);
        return false;
    }
    c.wall_ms.push_back(ms_between(start, end));
    c.cpu_ms.push_back(ms_of(usage.ru_utime) + ms_of(usage.ru_stime));
    return true;
}

[[noreturn]] void spin()
{
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--busy") == 0)
        spin();
    if (argc < 2)
        usage();
    const int runs = std::atoi(argv[1]);
    if (runs < 1)
        usage();
    bool sync_disk = false, warm_up = false;
    std::vector<command> commands;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-S" || arg == "-W") {
            (arg == "-S" ? sync_disk : warm_up) = true;
            continue;
        }
        if (arg != "-n" || i + 1 >= argc)
            usage();
        command c;
        c.name = argv[++i];
        for (++i; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            const std::string option = argv[i];
            if (option == "-i" && i + 1 < argc)
                c.in = argv[++i];
            else if (option == "-o" && i + 1 < argc)
                c.out = argv[++i];
            else if (option == "-r" && i + 1 < argc)
                c.remove = argv[++i];
            else if (option == "-e" && i + 1 < argc)
                c.environment.push_back(argv[++i]);
            else if (option == "-f")
                c.sync_out = true;
            else
                usage();
        }
        for (++i; i < argc && std::strcmp(argv[i], ";") != 0; ++i)
            c.argv.push_back(argv[i]);
        if (c.argv.empty() || (c.sync_out && c.out.empty()))
            usage();
        c.argv.push_back(nullptr);
        for (char **variable = environ; *variable; ++variable)
            c.environment.push_back(*variable);
        c.environment.push_back(nullptr);
        commands.push_back(std::move(c));
    }
    if (commands.empty())
        usage();
    if (warm_up)
        for (command &c : commands) {
            if (!run_once(c))
                return 1;
            c.wall_ms.clear();
            c.cpu_ms.clear();
        }
    for (int round = 0; round < runs; ++round)
        for (std::size_t k = 0; k < commands.size(); ++k) {
            if (sync_disk)
                sync();
            if (!run_once(commands[(k + static_cast<std::size_t>(round)) % commands.size()]))
                return 1;
        }
    for (const command &c : commands)
        std::printf("%s %.3f %.3f\n", c.name.c_str(), median(c.wall_ms), median(c.cpu_ms));
    return 0;
}
