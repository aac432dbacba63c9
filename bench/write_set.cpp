// Saving a large question set in the dedicated form, flushed to disk, against `cp` of the
// written file followed by `sync` of the copy. Prints a RESULT line; the goal is at most
// three times the time of cp and sync.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"

namespace {

constexpr int kQuestions = 100000;
constexpr int kRounds = 9;
constexpr long kTmpfsMagic = 0x01021994;

bool on_tmpfs(const char* folder) {
    struct statfs fs;
    return statfs(folder, &fs) == 0 && static_cast<long>(fs.f_type) == kTmpfsMagic;
}

// A folder on a disk: a flush to tmpfs costs nothing and would measure only the copying.
std::string disk_folder() {
    const char* env = getenv("TMPDIR");
    for (const char* base : {env && *env ? env : "/tmp", "/var/tmp"}) {
        if (on_tmpfs(base))
            continue;
        std::string tmpl = std::string(base) + "/kwbench.XXXXXX";
        if (mkdtemp(tmpl.data()))
            return tmpl;
    }
    return "";
}

// 100,000 questions shaped like those of the question_load benchmark (about 20 MB in
// either form): long question texts, short options, one in sixteen a longer phrase.
void make_set(TQAndAs& set) {
    static const char* const kWords[] = {"日本", "世界", "歴史", "地理", "科学", "文化", "言葉",
                                         "数学", "音楽", "美術", "経済", "天文", "生物"};
    constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
    snprintf(set.title, sizeof set.title, "%s", "大きな問題集");
    snprintf(set.author, sizeof set.author, "%s", "問題作成者");
    char line[512];
    for (int i = 0; i < kQuestions; ++i) {
        auto* qa = new TQAndA;
        snprintf(line, sizeof line, "第%06d問　", i + 1);
        std::string q = line;
        for (int k = 0; k < 12; ++k)
            q += kWords[(i + k * 7) % kWordCount];
        q += "のうち、次の説明に当てはまるものはどれでしょうか？";
        qa->ques.SetToBytes(q.data(), q.size());
        for (int k = 0; k < 4; ++k) {
            std::string o = std::string(kWords[(i * 3 + k) % kWordCount]) +
                            ((i + k) % 16 == 0 ? "に関する用語" : "史");
            qa->options[k].SetToBytes(o.data(), o.size());
        }
        qa->answer = i % 4 + 1;
        set.AddItem(qa);
    }
}

} // namespace

int main() {
    testing_seams::UseStderrResponder();
    std::string dir = disk_folder();
    if (dir.empty()) {
        fprintf(stderr, "write_set: no temporary folder on a disk\n");
        return 1;
    }
    std::string saved = dir + "/big.kqb";
    std::string copy = dir + "/copy.kqb";
    std::string cmd = "cp '" + saved + "' '" + copy + "' && sync '" + copy + "'";

    TQAndAs set;
    make_set(set);
    std::vector<double> saves, copies;
    bool ok = true;
    // One warm-up round of each, then interleaved rounds; both start without their target.
    for (int r = 0; r <= kRounds && ok; ++r) {
        unlink(saved.c_str());
        double start = bench::now();
        ok = set.Save(saved.c_str(), fmtBin1);
        double save = bench::now() - start;
        unlink(copy.c_str());
        sync();
        start = bench::now();
        ok = ok && system(cmd.c_str()) == 0;
        double cp = bench::now() - start;
        sync();
        if (r > 0) {
            saves.push_back(save);
            copies.push_back(cp);
        }
    }
    struct stat st {};
    stat(saved.c_str(), &st);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (system(cleanup.c_str()) != 0)
        fprintf(stderr, "write_set: could not remove %s\n", dir.c_str());
    if (!ok) {
        fprintf(stderr, "write_set: a save or a copy failed in %s\n", dir.c_str());
        return 1;
    }
    double save = bench::median(saves), cp = bench::median(copies);
    printf(
        "write_set: %.1f MB, %d questions in %s, save %.2f ms, cp + sync %.2f ms (medians of %d)\n",
        static_cast<double>(st.st_size) / 1048576.0, kQuestions, dir.c_str(), save * 1e3, cp * 1e3,
        kRounds);
    bench::result("write_set_ratio", save / cp, "<=", 3);
    return 0;
}
