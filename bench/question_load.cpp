// Loading a large question set in both forms, as a player meets it and warm.
// - fresh: the first load in a new process (the program itself started again, Qt's libraries
//   loaded as in the game), timed inside it from the call to its return, against a new
//   `cat` of the same file to /dev/null timed from fork to exit. Goal: at most three times.
// - warm: a load in this process after one untimed load, against reading the file into
//   one buffer here. Goal: at most twice.
// The file is in the page cache for both. Medians of interleaved runs, on two cores; prints
// RESULT lines.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"

namespace {

constexpr int kQuestions = 100000;
constexpr int kFreshRounds = 15;
constexpr int kWarmRounds = 21;
const char kChildFlag[] = "--fresh-load";

// A text-form file of about 20 MB laid out as people write them: a comment now and then,
// a blank line between questions. Options are short words as in the shipped set; the
// question texts are long enough to reach the size.
std::string text_form() {
    static const char* const kWords[] = {"日本", "世界", "歴史", "地理", "科学", "文化", "言葉",
                                         "数学", "音楽", "美術", "経済", "天文", "生物"};
    constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
    std::string out = "KWQA$T1\n大きな問題集\n問題作成者\n";
    out.reserve(21u << 20);
    char line[512];
    for (int i = 0; i < kQuestions; ++i) {
        if (i % 100 == 0)
            out += "// 第" + std::to_string(i / 100 + 1) + "章\n";
        snprintf(line, sizeof line, "第%06d問　", i + 1);
        out += line;
        for (int k = 0; k < 12; ++k)
            out += kWords[(i + k * 7) % kWordCount];
        out += "のうち、次の説明に当てはまるものはどれでしょうか？\n";
        for (int k = 0; k < 4; ++k) {
            out += kWords[(i * 3 + k) % kWordCount];
            // One option in sixteen is a longer phrase.
            out += (i + k) % 16 == 0 ? "に関する用語\n" : "史\n";
        }
        out += std::to_string(i % 4 + 1) + "\n\n";
    }
    return out;
}

// Written in one piece: a file written line by line lies in the page cache in small pieces
// that cat reads more slowly, and both files should be alike.
void write_whole(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        bench::fail("cannot write", path);
}

// Page-aligned room for the whole file, kept from round to round, as cat reads into an
// aligned buffer: on this machine a read into memory 16 bytes past a page boundary (where
// a large malloc puts it) took four times as long.
struct ReadBuffer {
    char* bytes = nullptr;
    size_t size = 0;
    ~ReadBuffer() { free(bytes); }
};

// The whole file read into `into`: the read alone.
double read_whole(const std::string& path, ReadBuffer& into) {
    double start = bench::now();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        bench::fail("cannot open", path);
    size_t size = static_cast<size_t>(st.st_size);
    if (size > into.size) {
        free(into.bytes);
        into.size = (size + 4095) & ~size_t(4095);
        into.bytes = static_cast<char*>(aligned_alloc(4096, into.size));
        if (!into.bytes)
            bench::fail("no memory to read", path);
        memset(into.bytes, 0, into.size);
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, into.bytes + done, size - done);
        if (n <= 0)
            bench::fail("cannot read", path);
        done += static_cast<size_t>(n);
    }
    close(fd);
    return bench::now() - start;
}

// The child: one load, its seconds and question count written to the pipe.
int fresh_child(const char* path, int fd) {
    testing_seams::UseStderrResponder();
    TQAndAs set;
    double start = bench::now();
    bool ok = set.Load(path);
    double t = bench::now() - start;
    char line[64];
    int n =
        snprintf(line, sizeof line, "%.9f %d\n", ok ? t : -1.0, static_cast<int>(set.CountItems()));
    bool sent = write(fd, line, static_cast<size_t>(n)) == n;
    // The set's teardown is no part of the figure.
    _exit(sent ? 0 : 1);
}

// A new process that loads the file once: the seconds its load took.
double fresh_load(const std::string& path) {
    int p[2];
    if (pipe(p) != 0)
        bench::fail("pipe");
    std::string fd = std::to_string(p[1]);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        execl("/proc/self/exe", "question_load", kChildFlag, path.c_str(), fd.c_str(), nullptr);
        _exit(127);
    }
    close(p[1]);
    char buf[64] = {};
    ssize_t got = 0;
    for (ssize_t n; got < static_cast<ssize_t>(sizeof buf - 1) &&
                    (n = read(p[0], buf + got, sizeof buf - 1 - static_cast<size_t>(got))) > 0;)
        got += n;
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double t = -1;
    int count = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || sscanf(buf, "%lf %d", &t, &count) != 2 ||
        t < 0 || count != kQuestions)
        bench::fail("the fresh load failed", path);
    return t;
}

// A new cat of the file to /dev/null, from fork to its exit.
double fresh_cat(const std::string& path) {
    double start = bench::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0)
            _exit(126);
        char* const argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
        execvp("cat", argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double t = bench::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail("cat failed", path);
    return t;
}

double warm_load(const std::string& path) {
    TQAndAs set;
    double start = bench::now();
    bool ok = set.Load(path.c_str());
    double t = bench::now() - start;
    if (!ok || set.CountItems() != kQuestions)
        bench::fail("the load failed", path);
    return t;
}

void report(const char* kind, const char* form, double load, double peer, double limit) {
    std::string name = std::string("question_load_") + kind + "_" + form;
    bench::result((name + "_ratio").c_str(), load / peer, "<=", limit);
    bench::result((name + "_ms").c_str(), load * 1e3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], kChildFlag) == 0)
        return fresh_child(argv[2], atoi(argv[3]));

    testing_seams::UseStderrResponder();
    // Everything on two cores (children inherit it): a move to another core mid-run cost up
    // to 70 % in some runs, on either side. Two, as a player's machine has them: a large
    // load copies the file on a second thread while the first makes the questions (the
    // peers, one thread each, gain nothing from the second core).
    cpu_set_t cores;
    CPU_ZERO(&cores);
    int cpu = sched_getcpu();
    cpu = cpu >= 0 ? cpu : 0;
    CPU_SET(cpu, &cores);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int k = 1; k < CPU_SETSIZE; ++k)
            if (CPU_ISSET((cpu + k) % CPU_SETSIZE, &allowed)) {
                CPU_SET((cpu + k) % CPU_SETSIZE, &cores);
                break;
            }
    if (sched_setaffinity(0, sizeof cores, &cores) != 0)
        perror("question_load: sched_setaffinity");
    char tmpl[] = "/tmp/kwbench.XXXXXX";
    if (!mkdtemp(tmpl))
        bench::fail("cannot make a temporary folder");
    std::string dir = tmpl;
    std::string txt = dir + "/big.kqt";
    std::string bin = dir + "/big.kqb";
    const std::string* paths[] = {&txt, &bin};
    write_whole(txt, text_form());
    // The dedicated form is made in a child, so that this process stays small: the cost of
    // forking it falls on cat.
    pid_t maker = fork();
    if (maker == 0) {
        TQAndAs set;
        if (!set.Load(txt.c_str()) || !set.Save(bin.c_str(), fmtBin1))
            _exit(1);
        FILE* in = fopen(bin.c_str(), "rb");
        std::string bytes;
        char block[1 << 16];
        for (size_t n; in && (n = fread(block, 1, sizeof block, in)) > 0;)
            bytes.append(block, n);
        if (!in || fclose(in) != 0)
            _exit(1);
        unlink(bin.c_str());
        write_whole(bin, bytes);
        _exit(0);
    }
    int status = 0;
    if (waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail("cannot make", bin);

    // The page cache warmed, one of each untimed; the forms take turns as well.
    std::vector<double> fresh[2], cat[2];
    for (int r = -1; r < kFreshRounds; ++r)
        for (int f = 0; f < 2; ++f) {
            double load = fresh_load(*paths[f]);
            double peer = fresh_cat(*paths[f]);
            if (r >= 0) {
                fresh[f].push_back(load);
                cat[f].push_back(peer);
            }
        }
    ReadBuffer buffer;
    std::vector<double> warm[2], read[2];
    for (int r = -1; r < kWarmRounds; ++r)
        for (int f = 0; f < 2; ++f) {
            double load = warm_load(*paths[f]);
            double peer = read_whole(*paths[f], buffer);
            if (r >= 0) {
                warm[f].push_back(load);
                read[f].push_back(peer);
            }
        }

    for (int f = 0; f < 2; ++f) {
        const char* form = f == 0 ? "txt" : "bin";
        struct stat st;
        stat(paths[f]->c_str(), &st);
        printf("%s: %.1f MB, %d questions; fresh load %.2f ms, cat %.2f ms (medians of %d); "
               "warm load %.2f ms, read %.2f ms (medians of %d)\n",
               form, static_cast<double>(st.st_size) / 1048576.0, kQuestions,
               bench::median(fresh[f]) * 1e3, bench::median(cat[f]) * 1e3, kFreshRounds,
               bench::median(warm[f]) * 1e3, bench::median(read[f]) * 1e3, kWarmRounds);
        report("fresh", form, bench::median(fresh[f]), bench::median(cat[f]), 3);
        report("warm", form, bench::median(warm[f]), bench::median(read[f]), 2);
    }
    unlink(txt.c_str());
    unlink(bin.c_str());
    rmdir(dir.c_str());
    return 0;
}
