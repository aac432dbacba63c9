// Instructions per pulse of a whole 30-question battle (bench_battle_game) counted by
// callgrind, which is stable on a noisy machine, with the five costliest functions.
#include "bench/BenchUtil.h"

int main()
{
    if (system("command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null") != 0)
        bench::fail("valgrind and callgrind_annotate are needed (scripts/deps installs them)");
    bench::TempHome home("");
    std::string out = home.root + "/callgrind.out";
    std::string cmd = "QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --callgrind-out-file=" + out +
                      " --collect-atstart=no '--toggle-collect=*run_battle*' " KW_BATTLE_GAME " 2>" +
                      home.root + "/valgrind.txt";
    std::string line = bench::first_line(cmd);
    int pulses = 0, questions = 0;
    if (sscanf(line.c_str(), "pulses %d questions %d", &pulses, &questions) != 2 || pulses <= 0)
        bench::fail("the battle program failed; see", home.root + "/valgrind.txt");

    FILE* f = fopen(out.c_str(), "r");
    if (!f)
        bench::fail("no callgrind output");
    char buf[1024];
    double total = 0;
    while (fgets(buf, sizeof buf, f))
        if (sscanf(buf, "totals: %lf", &total) == 1 || sscanf(buf, "summary: %lf", &total) == 1)
            break;
    fclose(f);
    if (total <= 0)
        bench::fail("no instruction total in the callgrind output");

    printf("battle: %d questions, %d pulses, %.0f instructions inside the battle\n", questions, pulses, total);
    printf("battle: the five costliest functions (own instructions):\n");
    FILE* a = popen(("callgrind_annotate --inclusive=no " + out + " 2>/dev/null").c_str(), "r");
    bool inTable = false;
    int shown = 0;
    while (a && fgets(buf, sizeof buf, a)) {
        std::string s = buf;
        if (!inTable) {
            // The table of functions follows the header line that names its column.
            if (s.find("file:function") != std::string::npos) {
                inTable = true;
                fgets(buf, sizeof buf, a);  // the rule under the header
            }
            continue;
        }
        if (s.find_first_not_of(" \n") == std::string::npos)
            break;
        if (shown < 5) {
            printf("  %s", s.c_str());
            ++shown;
        }
    }
    if (a)
        pclose(a);
    bench::result("battle_pulses", pulses, nullptr, 0, 0);
    bench::result("battle_instructions_per_pulse", total / pulses, nullptr, 0, 0);
    return 0;
}
