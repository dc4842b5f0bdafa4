// Every public header of the library (util/*.h and ext/json/*.h) compiled
// alone: a translation unit that includes only that header, with the flags a
// program linking qel gets and warnings as errors. A header that leans on
// what another header happened to include before it fails here.
//
// Where the README has a program define a function a header announces (the
// social layer's game_event, the texture loader's magnification filter), the
// unit defines it too, from that one header alone.
#include <dirent.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "tempdir.h"

namespace {

// A compile that hangs fails in a minute; one takes a fraction of a second.
const int COMPILE_LIMIT_MS = 60000;

// What a program writes after the include, by header.
const std::map<std::string, std::string> USES = {
    {"qel_social.h", "void game_event(Event e) {\n    if (e.type == EVT_LOGIN) social_user_uuid();\n}\n"},
    {"qel_driver-tex_load.h", "int _QEL_GL_TEXTURE_MAG_FILTER() { return GL_NEAREST; }\n"},
};

// The .h files of a folder, sorted.
std::vector<std::string> headers(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 2 && n.compare(n.size() - 2, 2, ".h") == 0) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The compiler options of qel's interface, from the lines the build tree
// wrote ("include DIR", "define NAME", "option OPT", "implicit DIR"): our own
// folders as include folders, every other one as a system folder (as CMake
// does, so their warnings stay theirs), the compiler's own left out.
std::vector<std::string> flags() {
    std::vector<std::string> includes, defines, options, implicit;
    std::istringstream in(read_file(QEL_HEADER_FLAGS));
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos || space + 1 == line.size()) continue;
        std::string kind = line.substr(0, space), value = line.substr(space + 1);
        std::vector<std::string>& to = kind == "include" ? includes
                                       : kind == "define" ? defines
                                       : kind == "option" ? options
                                                          : implicit;
        if (std::find(to.begin(), to.end(), value) == to.end()) to.push_back(value);
    }
    std::vector<std::string> r;
    for (const std::string& d : includes) {
        if (std::find(implicit.begin(), implicit.end(), d) != implicit.end()) continue;
        bool own = d == QEL_SOURCE_DIR "/util" || d == QEL_SOURCE_DIR "/ext";
        r.push_back((own ? "-I" : "-isystem") + d);
    }
    for (const std::string& d : defines) r.push_back("-D" + d);
    r.insert(r.end(), options.begin(), options.end());
    return r;
}

}  // namespace

TEST(Headers, EachCompilesAlone) {
    TempDir dir;
    std::vector<std::string> base = {QEL_CXX_COMPILER, "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror"};
    std::vector<std::string> f = flags();
    ASSERT_FALSE(f.empty()) << QEL_HEADER_FLAGS;
    base.insert(base.end(), f.begin(), f.end());

    // Included as a program includes them: util/ and ext/ are on the path.
    std::vector<std::string> all;
    for (const std::string& h : headers(QEL_SOURCE_DIR "/util")) all.push_back(h);
    for (const std::string& h : headers(QEL_SOURCE_DIR "/ext/json")) all.push_back("json/" + h);
    ASSERT_GE(all.size(), 20u);
    for (const auto& use : USES)
        EXPECT_NE(std::find(all.begin(), all.end(), use.first), all.end()) << use.first;

    for (const std::string& h : all) {
        auto use = USES.find(h);
        std::string unit = dir.file("unit.cpp");
        write_file(unit, "#include \"" + h + "\"\n" + (use == USES.end() ? "" : use->second));
        std::vector<std::string> argv = base;
        argv.push_back(unit);
        std::string log = dir.file("compile.log");
        Child c = child_start(argv, {}, log);
        EXPECT_EQ(child_wait(c, COMPILE_LIMIT_MS), 0) << h << " alone:\n" << read_file(log);
    }
}
