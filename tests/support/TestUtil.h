// Small helpers shared by the tests: temporary folders, files, environment.
#pragma once
#include <string>
#include <vector>

namespace tu {

// A fresh folder under the temporary folder, removed with everything in it when it goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return fPath; }
    std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
    std::string fPath;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);
// The names in a folder (without . and ..), sorted.
std::vector<std::string> entries_in(const std::string& dir);

// True (and says so in the output, so the row is not a silent pass) when a table row that
// needs file permissions to bite runs as root, who reads files whatever their bits.
bool skipped_as_root(const char* row);

// For a child process: files may not grow past the given size from now on, and a write
// beyond it fails instead of killing the process.
void limit_file_size(long bytes);

// Sets an environment variable for the life of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value); // value null: unset
    ~EnvGuard();

private:
    std::string fName, fOld;
    bool fHad;
};

} // namespace tu
