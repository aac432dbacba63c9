// Loading a large question set in both forms, against `cat` of the same file.
// Prints RESULT lines; the goal is at most four times the time of cat.
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"

namespace {

constexpr int kQuestions = 100000;
constexpr int kLoadRounds = 3;
// cat is cheap and noisy: it gets more tries, so it is compared at its best.
constexpr int kCatRounds = 10;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A text-form file of about 20 MB laid out as people write them: a comment now and then,
// a blank line between questions. Options are short words as in the shipped set (most fit
// in a string's own storage); the question texts are long enough to reach the size.
bool write_text_form(const std::string& path)
{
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
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}

// Writes the file again in one piece. Save writes line by line, which leaves the file in
// the page cache in small pieces that cat reads more slowly; both files should be alike.
bool rewrite_whole(const std::string& path)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return false;
    std::string bytes;
    char block[1 << 16];
    size_t n;
    while ((n = fread(block, 1, sizeof block, in)) > 0)
        bytes.append(block, n);
    fclose(in);
    if (remove(path.c_str()) != 0)
        return false;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && ok;
}

double best_load(const std::string& path, int32* count)
{
    double best = 1e30;
    for (int r = 0; r < kLoadRounds; ++r) {
        TQAndAs set;
        auto start = std::chrono::steady_clock::now();
        bool ok = set.Load(path.c_str());
        double t = seconds_since(start);
        if (!ok) {
            fprintf(stderr, "question_load: cannot load %s\n", path.c_str());
            exit(1);
        }
        *count = set.CountItems();
        best = t < best ? t : best;
    }
    return best;
}

// Making the same questions again from strings already in memory: no file, no scanning.
// What is left of a load once its reading is taken away.
double best_records_only(const std::string& path)
{
    TQAndAs source;
    source.Load(path.c_str());
    double best = 1e30;
    for (int r = 0; r < kLoadRounds; ++r) {
        TQAndAs set;
        auto start = std::chrono::steady_clock::now();
        for (int32 i = 0; i < source.CountItems(); ++i) {
            const auto* from = static_cast<const TQAndA*>(source.ItemAt(i));
            auto* qa = new TQAndA;
            qa->ques.SetToBytes(from->ques.String(), static_cast<size_t>(from->ques.Length()));
            for (int k = 0; k < 4; ++k)
                qa->options[k].SetToBytes(from->options[k].String(), static_cast<size_t>(from->options[k].Length()));
            qa->answer = from->answer;
            set.AddItem(qa);
        }
        double t = seconds_since(start);
        best = t < best ? t : best;
    }
    return best;
}

double best_cat(const std::string& path)
{
    std::string cmd = "cat '" + path + "' > /dev/null";
    double best = 1e30;
    for (int r = 0; r < kCatRounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "question_load: cat failed\n");
            exit(1);
        }
        double t = seconds_since(start);
        best = t < best ? t : best;
    }
    return best;
}

}  // namespace

int main()
{
    testing_seams::UseStderrResponder();
    // Both sides on one core (cat inherits it): a move to another core mid-run cost up to
    // 70 % in some runs, on either side.
    cpu_set_t one;
    CPU_ZERO(&one);
    int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        perror("question_load: sched_setaffinity");
    char tmpl[] = "/tmp/kwbench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("question_load: mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    std::string txt = dir + "/big.kqt";
    std::string bin = dir + "/big.kqb";
    if (!write_text_form(txt)) {
        fprintf(stderr, "question_load: cannot write %s\n", txt.c_str());
        return 1;
    }
    {
        TQAndAs set;
        if (!set.Load(txt.c_str()) || !set.Save(bin.c_str(), fmtBin1) || !rewrite_whole(bin)) {
            fprintf(stderr, "question_load: cannot make %s\n", bin.c_str());
            return 1;
        }
    }

    int result = 0;
    for (const std::string* path : {&txt, &bin}) {
        // Warm the page cache so both sides read from memory.
        best_cat(*path);
        int32 count = 0;
        double load = best_load(*path, &count);
        double cat = best_cat(*path);
        BFile f(path->c_str(), B_READ_ONLY);
        off_t size = 0;
        f.GetSize(&size);
        double ratio = load / cat;
        const char* name = path == &txt ? "txt" : "bin";
        printf("%s: %.1f MB, %d questions, load %.2f ms, cat %.2f ms\n", name, size / 1048576.0,
               static_cast<int>(count), load * 1e3, cat * 1e3);
        printf("RESULT question_load_%s_ratio %.2f goal <= 4\n", name, ratio);
        if (path == &txt) {
            double records = best_records_only(*path);
            printf("records only: %.2f ms\n", records * 1e3);
            printf("RESULT question_load_records_only_ratio %.2f goal none\n", records / cat);
        }
        if (count != kQuestions)
            result = 1;
    }
    std::string cleanup = "rm -rf '" + dir + "'";
    if (system(cleanup.c_str()) != 0)
        fprintf(stderr, "question_load: could not remove %s\n", dir.c_str());
    return result;
}
