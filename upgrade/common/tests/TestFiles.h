#pragma once
// Small file helpers for the log tests; every test runs in its own temp folder.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zt::test {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder below the test's working directory.
inline std::string FreshDir(const std::string& name) {
    const std::string dir = "./" + name;
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace zt::test
