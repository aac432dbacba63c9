// Instructions per pulse of a battle, counted by callgrind (stable on a noisy machine), one
// pulse at a time, so that the skew shows: most pulses reveal one character, a few change
// the scene and redraw whole panels.
//   1. bench_battle_game: a whole 30-question battle under manual pulses (test mode,
//      offscreen), the same battle every run; the game and the layer only.
//   2. bench_battle_real_game: the real program on this X display under its window timer,
//      a short battle; adds Qt's repaint, the X transfer and the idle event loop.
// Each prints the median and the 99th percentile, the costliest pulses with the scenes they
// went between, and the costliest functions (own instructions) over all pulses and over
// the pulses at or above the 99th percentile.
#include "bench/BenchUtil.h"

#include <map>

namespace {

// The costliest pulses of the real program change with its battle; a few are enough.
constexpr int kRealQuestions = 6;

struct Part {
    std::string name; // the dump's trigger
    double total = 0;
    std::map<std::string, double> own; // function [object] -> own instructions
};

// The parts of a callgrind output written with --combine-dumps=yes. A function's own cost
// is the sum of its cost lines, less the lines that follow a calls= line (those are what
// the call cost inclusively). Names may be compressed: "(id) name" once, then "(id)".
std::vector<Part> read_parts(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        bench::fail("no callgrind output", path);
    std::vector<Part> parts;
    std::map<std::string, std::string> fnNames, obNames;
    std::string fn, ob, fnOb;
    bool callLine = false;
    auto name = [](std::map<std::string, std::string>& names, const std::string& v) {
        if (v.empty() || v[0] != '(')
            return v;
        size_t close = v.find(')');
        std::string id = v.substr(0, close + 1);
        if (close + 1 < v.size())
            names[id] = v.substr(close + 2);
        return names[id];
    };
    char buf[8192];
    while (fgets(buf, sizeof buf, f)) {
        std::string s = buf;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.rfind("part:", 0) == 0) {
            parts.emplace_back();
            continue;
        }
        if (parts.empty())
            continue;
        Part& p = parts.back();
        if (s.rfind("desc: Trigger: ", 0) == 0) {
            p.name = s.substr(15);
            const std::string client = "Client Request: ";
            if (p.name.rfind(client, 0) == 0)
                p.name = p.name.substr(client.size());
        } else if (s.rfind("summary: ", 0) == 0 || s.rfind("totals: ", 0) == 0) {
            p.total = atof(s.c_str() + s.find(' ') + 1);
        } else if (s.rfind("ob=", 0) == 0) {
            ob = name(obNames, s.substr(3));
        } else if (s.rfind("cob=", 0) == 0) {
            name(obNames, s.substr(4));
        } else if (s.rfind("fn=", 0) == 0) {
            fn = name(fnNames, s.substr(3));
            fnOb = fn + " [" + ob.substr(ob.rfind('/') + 1) + "]";
        } else if (s.rfind("cfn=", 0) == 0) {
            name(fnNames, s.substr(4));
        } else if (s.rfind("calls=", 0) == 0) {
            callLine = true;
        } else if (!s.empty() && (isdigit(static_cast<unsigned char>(s[0])) || s[0] == '+' ||
                                  s[0] == '-' || s[0] == '*')) {
            if (callLine) {
                callLine = false;
                continue;
            }
            size_t space = s.find(' ');
            if (space != std::string::npos && !fn.empty())
                p.own[fnOb] += atof(s.c_str() + space + 1);
        }
    }
    fclose(f);
    return parts;
}

void print_costliest(const char* what, const std::vector<const Part*>& parts) {
    std::map<std::string, double> own;
    double total = 0;
    for (const Part* p : parts) {
        total += p->total;
        for (const auto& [fn, cost] : p->own)
            own[fn] += cost;
    }
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& [fn, cost] : own)
        ranked.emplace_back(cost, fn);
    std::sort(ranked.rbegin(), ranked.rend());
    printf("%s\n", what);
    for (size_t i = 0; i < ranked.size() && i < 5; ++i)
        printf("  %12.0f (%5.2f%%)  %s\n", ranked[i].first, 100.0 * ranked[i].first / total,
               ranked[i].second.c_str());
}

struct Figures {
    double median, p99;
};

// Prints the distribution of the pulses' counts, the costliest pulses and functions.
Figures report(const char* label, const std::vector<const Part*>& pulses) {
    std::vector<double> counts;
    double sum = 0;
    for (const Part* p : pulses) {
        counts.push_back(p->total);
        sum += p->total;
    }
    Figures f{bench::median(counts), bench::percentile(counts, 99)};
    printf("%s: %zu pulses: mean %.0f, median %.0f, p90 %.0f, p99 %.0f, max %.0f instructions\n",
           label, pulses.size(), sum / static_cast<double>(pulses.size()), f.median,
           bench::percentile(counts, 90), f.p99, *std::max_element(counts.begin(), counts.end()));
    std::vector<const Part*> ranked = pulses;
    std::sort(ranked.begin(), ranked.end(),
              [](const Part* a, const Part* b) { return a->total > b->total; });
    printf("%s: the costliest pulses:\n", label);
    for (size_t i = 0; i < ranked.size() && i < 8; ++i)
        printf("  %10.0f  %s\n", ranked[i]->total, ranked[i]->name.c_str());
    std::vector<const Part*> top;
    for (const Part* p : pulses)
        if (p->total >= f.p99)
            top.push_back(p);
    print_costliest(
        (std::string(label) + ": the costliest functions (own instructions), all pulses:").c_str(),
        pulses);
    print_costliest((std::string(label) + ": the costliest functions, the " +
                     std::to_string(top.size()) + " pulses at or above p99:")
                        .c_str(),
                    top);
    return f;
}

const char* const kCallgrind = "valgrind --tool=callgrind --combine-dumps=yes --collect-atstart=no";

// The manual battle: every pulse's dump is named "pulse N scene FROM TO".
void manual_battle(const bench::TempHome& home) {
    std::string out = home.root + "/manual.out";
    std::string cmd = std::string("QT_QPA_PLATFORM=offscreen ") + kCallgrind +
                      " --callgrind-out-file=" + out + " " + KW_BATTLE_GAME " 2>" + home.root +
                      "/manual.txt";
    int pulses = 0, questions = 0;
    if (sscanf(bench::first_line(cmd).c_str(), "pulses %d questions %d", &pulses, &questions) !=
            2 ||
        pulses <= 0)
        bench::fail("the battle program failed; see", home.root + "/manual.txt");
    std::vector<Part> parts = read_parts(out);
    std::vector<const Part*> counted;
    for (const Part& p : parts)
        if (p.name.rfind("pulse ", 0) == 0)
            counted.push_back(&p);
    if (static_cast<int>(counted.size()) != pulses)
        bench::fail("the callgrind output does not hold one dump per pulse");
    printf(
        "battle: %d questions under manual pulses (scenes: 3 question, 4-7 choices, 8 answer time, "
        "9-11 result, 12 interval, 13 end, 1 entry)\n",
        questions);
    Figures f = report("battle", counted);
    bench::result("battle_pulses", pulses, nullptr, 0, 0);
    bench::result("battle_instructions_per_pulse_median", f.median, "<=", 15000, 0);
    bench::result("battle_instructions_per_pulse_p99", f.p99, nullptr, 0, 0);
}

// The real program: a dump at the start of every pulse; those between the marks its hidden
// view leaves are whole pulse periods of the battle (the first after the start mark began
// inside a pulse, and so did the end mark's own).
void real_battle(const bench::TempHome& home) {
    std::string out = home.root + "/real.out";
    std::string cmd = std::string(kCallgrind) +
                      " '--dump-before=BWindow::DeliverPulse*' --callgrind-out-file=" + out +
                      " " KW_BATTLE_REAL_GAME " >" + home.root + "/real.txt 2>&1";
    bench::TempHome game(bench::computer_settings(kRealQuestions, 3, KW_DEFAULT_SET));
    pid_t pid = fork();
    if (pid == 0) {
        game.Enter();
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bench::children().push_back(pid);
    bench::Ended e = bench::wait_for(pid, bench::now(), 600);
    if (e.timedOut || !WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0)
        bench::fail("the real program failed under callgrind; see", home.root + "/real.txt");
    std::vector<Part> parts = read_parts(out);
    size_t from = parts.size(), to = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].name == "battle counted from here")
            from = i + 2;
        else if (parts[i].name == "battle ended")
            to = i;
    }
    if (from >= to || to == parts.size())
        bench::fail("the real program's callgrind output holds no battle; see",
                    home.root + "/real.txt");
    std::vector<const Part*> counted;
    for (size_t i = from; i < to; ++i) {
        parts[i].name = "pulse " + std::to_string(i - from + 1) + " of the battle";
        counted.push_back(&parts[i]);
    }
    printf("battle_real: %d questions of the real program on X under its timer\n", kRealQuestions);
    Figures f = report("battle_real", counted);
    printf("battle_real: median %.0f, p99 %.0f instructions per pulse\n", f.median, f.p99);
    bench::result("battle_real_instructions_per_pulse", f.median, "<=", 100000, 0);
    bench::result("battle_real_instructions_per_pulse_p99", f.p99, nullptr, 0, 0);
}

} // namespace

int main() {
    if (system("command -v valgrind >/dev/null") != 0)
        bench::fail("valgrind is needed (scripts/deps installs it)");
    bench::need_display();
    bench::TempHome home("");
    manual_battle(home);
    real_battle(home);
    return 0;
}
