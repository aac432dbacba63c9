// Settings files of any bytes: loading and every read stay within their buffers, a forced
// rewrite gives exactly the program's layout, and reading the rewritten file gives the same
// sections, comments and pairs as far as the format can carry them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "settings/IniFile.h"

namespace {

std::string gDir;

const char kGlobal[] = "_TIniF_GlobalSec";

struct Section {
    std::string name;
    std::vector<std::string> comments;
    std::vector<std::pair<std::string, std::string>> pairs;
    bool operator==(const Section&) const = default;
};

// The settings object with its sections laid open.
class Probe : public TIniFile {
public:
    using TIniFile::TIniFile;

    std::vector<Section> Snapshot() {
        std::vector<Section> out;
        for (int32 i = 0; i < sections.CountItems(); ++i) {
            auto* s = static_cast<TIniFileSection*>(sections.ItemAt(i));
            Section copy;
            copy.name = s->name;
            const std::string all(s->comments.Std());
            for (size_t from = 0; from < all.size();) {
                size_t lf = all.find('\n', from);
                copy.comments.push_back(all.substr(from, lf - from));
                from = lf + 1;
            }
            for (int32 j = 0; j < s->pairs.CountItems(); ++j) {
                auto* p = static_cast<TIniFilePair*>(s->pairs.ItemAt(j));
                copy.pairs.emplace_back(p->key, p->value);
            }
            out.push_back(std::move(copy));
        }
        return out;
    }
};

// Every read the class offers, on buffers of exactly the sizes it promises to respect.
void read_everything(Probe& ini, int32 maxLen) {
    BList names;
    ini.EnumSections(&names);
    std::vector<std::string> sectionNames;
    for (int32 i = 0; i < names.CountItems(); ++i)
        sectionNames.emplace_back(static_cast<const char*>(names.ItemAt(i)));
    auto line = std::make_unique<char[]>(static_cast<size_t>(maxLen) + 1);
    for (const std::string& name : sectionNames) {
        fuzz::require(ini.SectionExists(name.c_str()), "a listed section exists");
        ini.ChangeSection(name.c_str());
        while (ini.ReadComment(line.get()))
            fuzz::require(strlen(line.get()) <= static_cast<size_t>(maxLen),
                          "a comment fits its buffer");
        BList keyList;
        ini.EnumKeys(&keyList);
        std::vector<std::string> keys;
        for (int32 i = 0; i < keyList.CountItems(); ++i)
            keys.emplace_back(static_cast<const char*>(keyList.ItemAt(i)));
        for (const std::string& key : keys) {
            const char* k = key.c_str();
            fuzz::require(ini.KeyExists(k), "a listed key exists");
            fuzz::require(ini.ReadValue(k, line.get()), "a listed key reads");
            bool b = false;
            int32 i32 = 0;
            int64 i64 = 0;
            float f = 0;
            rgb_color c{};
            fuzz::require(ini.ReadValue(k, &b) && ini.ReadValue(k, &i32) &&
                              ini.ReadValue(k, &i64) && ini.ReadValue(k, &f) &&
                              ini.ReadValue(k, &c),
                          "a listed key reads as every type");
            for (int32 size : {1, 2, 5, 9}) {
                auto small = std::make_unique<char[]>(static_cast<size_t>(size));
                ini.ReadValue(k, small.get(), size);
                fuzz::require(strlen(small.get()) < static_cast<size_t>(size),
                              "a value fits the caller's buffer");
            }
        }
    }
}

// The bytes the program's layout gives for these sections.
std::string layout(const std::vector<Section>& sections) {
    std::string out;
    for (const Section& s : sections) {
        if (s.name != kGlobal)
            out += "[ " + s.name + " ]\n";
        for (const std::string& c : s.comments)
            out += "; " + c + "\n";
        for (const auto& [k, v] : s.pairs)
            out += k + " = " + v + "\n";
        out += "\n";
    }
    return out;
}

// Whether the format carries these sections through a write and a read: keys with "=" or
// starting "[" or ";" do not survive, nor a later section under the global section's reserved
// name, nor a line the layout makes longer than the longest line kept whole.
bool format_keeps(const std::vector<Section>& sections, int32 maxLen) {
    auto fits = [maxLen](size_t n) { return n <= static_cast<size_t>(maxLen); };
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        if (i > 0 && (s.name == kGlobal || !fits(s.name.size() + 4)))
            return false;
        for (const std::string& c : s.comments)
            if (!fits(c.size() + 2))
                return false;
        for (const auto& [k, v] : s.pairs) {
            if (k.find('=') != std::string::npos || (!k.empty() && (k[0] == '[' || k[0] == ';')))
                return false;
            if (!fits(k.size() + 3 + v.size()))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gDir = fuzz::make_temp_dir("kw-fuzz-ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the longest line: the program's own, or short ones that cut
    // lines. Below 16 bytes the global section's reserved name itself would be cut.
    static const int32 kLengths[] = {2048, 300, 40, 16};
    int32 maxLen = kLengths[data[0] % 4];
    const std::string path = gDir + "/KWIZORA.ini";
    fuzz::write_bytes(path, data + 1, size - 1);

    std::vector<Section> first;
    {
        Probe ini(path.c_str(), B_READ_WRITE, maxLen);
        fuzz::require(ini.InitCheck() == B_OK, "the file opens");
        first = ini.Snapshot();
        fuzz::require(!first.empty() && first[0].name == kGlobal, "the global section comes first");
        read_everything(ini, maxLen);
        fuzz::require(ini.Flush(true), "a forced flush writes the file");
    }
    BFile written(path.c_str(), B_READ_ONLY);
    off_t length = 0;
    written.GetSize(&length);
    std::string bytes(static_cast<size_t>(length), '\0');
    fuzz::require(written.Read(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
                  "read back");
    fuzz::require(bytes == layout(first), "the rewrite is exactly the program's layout");

    if (!format_keeps(first, maxLen))
        return 0;
    Probe again(path.c_str(), B_READ_ONLY, maxLen);
    fuzz::require(again.Snapshot() == first, "a rewritten file reads back the same");
    return 0;
}
