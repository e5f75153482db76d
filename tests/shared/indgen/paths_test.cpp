#include "shared/indgen/paths.h"

#include <gmock/gmock.h>
#include <string>

#include "shared/indgensys/environment.h"
#include "support/hook_text.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

using test::kNull;
using test::text;

class Paths : public testing::Test {
protected:
    Paths() { gen_set_path_separator('\\'); }
    ~Paths() override { gen_set_path_separator(original_); }

private:
    char original_ = gen_path_separator();
};

std::string changed(void (*change)(char*), const std::string& path) {
    const HookText copy = hook_text(path);
    change(copy.get());
    return copy.get();
}

TEST_F(Paths, Canonicalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"c:/x/./y//z/../", R"(C:\x\y\)"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"a/b/../../../c", R"(..\c)"},
        {"../../a/.", R"(..\..\a)"},
        {"./../a", R"(..\a)"},
        {"/../../x", R"(\x)"},
        {"/a/..", R"(\)"},
        {"c:../x", R"(C:..\x)"},
        {R"(\\host\share\..\..\x)", R"(\\host\x)"},
        {"//host", R"(\\host)"},
        {"./a/", R"(.\a\)"},
        {"a/..b/.c/...", R"(a\..b\.c\...)"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(changed(gen_canonicalize_path, path), expected) << path;
    }
    EXPECT_EQ(changed(gen_canonicalize_slash_path, R"(c:/a\b/../../../d)"), "../d");
    EXPECT_EQ(changed(gen_canonicalize_slash_path, "//host/../x"), "/x");
}

TEST_F(Paths, JoinAndResolveDifferOverTildeAndMissingNames) {
    const struct {
        const char *dir, *name, *joined, *resolved;
    } cases[] = {
        {"a/b", "c", R"(a\b\c)", R"(a\b\c)"},
        {"a/", "c", R"(a\c)", R"(a\c)"},
        {"a", "..", ".", "."},
        {"a", "/x/../y", "/x/../y", "/x/../y"},
        {"a", "d:y", "d:y", "d:y"},
        {"d", "~/x", R"(d\~\x)", "~/x"},
        {"d", "~x", R"(d\~x)", R"(d\~x)"},
        {"", "x/../y", "x/../y", "x/../y"},
        {"a/./b", nullptr, R"(a\b)", "a/./b"},
        {nullptr, nullptr, kNull, kNull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(gen_path_join(c.dir, c.name)), c.joined);
        EXPECT_EQ(text(gen_path_resolve(c.dir, c.name)), c.resolved);
    }
    EXPECT_EQ(text(gen_path_resolve3_join("a", "/b", "c", "~")), R"(\b\c\~)");
}

TEST_F(Paths, OnlySeparatorsCanBeTheSeparator) {
    gen_set_path_separator('/');
    gen_set_path_separator(':');
    EXPECT_EQ(text(gen_path_join(R"(a\b)", "c")), "a/b/c");
}

TEST_F(Paths, LengthHasNoLimit) {
    std::string deep = "C:";
    for (int i = 0; i < 5000; ++i) deep += R"(\folder)";
    const HookText file = gen_path_join(deep.c_str(), "x/../f.c");
    EXPECT_EQ(text(file), deep + R"(\f.c)");
    EXPECT_EQ(text(gen_relative_path(deep.c_str(), file.get(), true, 0)), "f.c");
    EXPECT_EQ(text(gen_dirname(file.get())), deep);
}

TEST_F(Paths, Decomposition) {
    const struct {
        const char *path, *dir, *base, *tail, *first, *first_end;
        int depth;
    } cases[] = {
        {"x", kNull, "x", "x", "x", kNull, 1},
        {"/x", "/", "x", "x", "x", "/x", 1},
        {"c:x", "c:", "x", "x", "c:", "x", 1},
        {R"(c:\x)", R"(c:\)", "x", "x", "c:", R"(\x)", 2},
        {"a/b/", "a/b", "", "", "a", "/b/", 2},
        {"//h/file:stream", "//h/file:", "file:stream", "stream", "h", "/file:stream", 3},
        {"", kNull, "", "", "", kNull, 0},
        {nullptr, kNull, kNull, kNull, kNull, kNull, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.path));
        EXPECT_EQ(text(gen_dirname(c.path)), c.dir);
        EXPECT_EQ(text(gen_basename(c.path)), c.base);
        EXPECT_EQ(text(gen_path_tail(c.path)), c.tail);
        EXPECT_EQ(text(gen_path_first_component(c.path)), c.first);
        EXPECT_EQ(text(gen_path_first_component_end(c.path)), c.first_end);
        EXPECT_EQ(gen_path_depth(c.path), c.depth);
    }
}

TEST_F(Paths, OnlyTheSecondTestTakesEveryTildeAsAbsolute) {
    const struct {
        const char* path;
        bool absolute, with_tilde;
    } cases[] = {
        {"/x", true, true},     {R"(\x)", true, true},   {"c:", true, true},
        {"ab:", false, false},  {"~", true, true},       {"~/x", true, true},
        {R"(~\x)", true, true}, {"~x", false, true},     {"x/~", false, false},
        {"", false, false},     {nullptr, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gen_is_absolute_path(c.path), c.absolute) << text(c.path);
        EXPECT_EQ(gen_is_absolute_path_tilde(c.path), c.with_tilde) << text(c.path);
    }
}

TEST_F(Paths, Roots) {
    for (const char* path : {"c:", "C:/", R"(\\server\share)", "//server/share/"}) {
        EXPECT_TRUE(is_root_path(path)) << path;
    }
    for (const char* path : {"", "/", "C:/x", "//server", "//server/", "//server/share/x"}) {
        EXPECT_FALSE(is_root_path(path)) << path;
    }
}

TEST_F(Paths, Extensions) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.tar.gz", "gz"},  {"dir.d/file", kNull},  {"libz.so.1", "so"}, {"libz.so.1.22", "so"},
        {"libz.sa.7", "sa"}, {"libz.so.1.2.3", "3"}, {"a.1", "1"},        {"libz.so.1a", "1a"},
        {"a.", ""},          {".so.1", "1"},         {"x.so.1", "so"},    {".sa.1.2", "sa"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(text(gen_extension(path)), expected);
    EXPECT_TRUE(gen_has_extension("NOTE.TXT", ".txt"));
    EXPECT_FALSE(gen_has_extension("note", nullptr));

    EXPECT_EQ(text(gen_replace_extension("dir.d/file", "txt")), "dir.d/file.txt");
    EXPECT_EQ(text(gen_replace_extension("a.b.c", nullptr)), "a.b");
    EXPECT_EQ(text(gen_replace_extension("a.b", "")), "a.");
    EXPECT_EQ(text(gen_add_extension("a.b", ".c")), "a.b.c");
    EXPECT_EQ(text(gen_basename_with_extension("dir.d/a.b.c", "o")), "a.b.o");
    EXPECT_EQ(text(gen_basename_with_extension(R"(c:x.c)", nullptr)), "x");
    EXPECT_EQ(text(gen_path_derive("out/", "src/a.b.c", "_x", ".o")), R"(out\a.b_x.o)");
    EXPECT_TRUE(gen_same_stem("x/a.c", "y/a.h"));
    EXPECT_FALSE(gen_same_stem("a.c", "A.c"));

    gen_setenv("TAVIKSYM", "dbg");
    EXPECT_EQ(text(gen_symbol_file_name("a.out")), "a.dbg");
    gen_setenv("TAVIKSYM", nullptr);
    EXPECT_EQ(text(gen_symbol_file_name("a.out")), "a.sym");
}

TEST_F(Paths, Comparisons) {
    const struct {
        const char *a, *b;
        bool same_dir, child, prefix;
    } cases[] = {
        {"d/a", "D/b", true, false, false},       {"d", "D//x", false, true, true},
        {"d/", "d/x", true, true, true},          {"d", "d/x/y", false, false, true},
        {"d", "dx", true, false, false},          {"d", "d", true, false, false},
        {"d/", "d/", true, false, true},          {"", "x", true, true, false},
        {"d/e", R"(d\e\x)", false, false, false}, {nullptr, "x", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.a) + " " + c.b);
        EXPECT_EQ(gen_path_same_dir(c.a, c.b), c.same_dir);
        EXPECT_EQ(gen_path_is_child(c.a, c.b), c.child);
        EXPECT_EQ(gen_path_prefix_dir(c.a, c.b), c.prefix);
    }
    EXPECT_TRUE(gen_basename_equal(R"(d\a.c)", "a.c"));
    EXPECT_TRUE(gen_basename_equal("c:a.c", "a.c"));
    EXPECT_FALSE(gen_basename_equal("d/A.c", "a.c"));
    EXPECT_FALSE(gen_basename_equal("d/", ""));
    EXPECT_FALSE(gen_basename_equal(nullptr, nullptr));
    EXPECT_TRUE(gen_path_ends_with("c:/src/lib/A.c", R"(..\lib\a.c)", false));
    EXPECT_TRUE(gen_path_ends_with("lib/a.c", "./lib/a.c", true));
    EXPECT_FALSE(gen_path_ends_with("c:/src/lib/A.c", "lib/a.c", true));
    EXPECT_FALSE(gen_path_ends_with("src/mylib/a.c", "lib/a.c", false));
    EXPECT_FALSE(gen_path_ends_with("a.c", "lib/a.c", false));
}

TEST_F(Paths, RelativePaths) {
    const struct {
        const char *from, *to;
        int max_up;
        const char* expected;
    } cases[] = {
        {"C:/p/q", "C:/p/r/f", 1, R"(..\r\f)"},
        {"C:/p/q/", R"(c:\P\r\f)", 1, R"(..\r\f)"},
        {"C:/p/q", "C:/p/r/f", 0, kNull},
        {"C:/p", "C:/p/r", 0, "r"},
        {"C:/p", "C:/pr", 1, R"(..\pr)"},
        {"C:/p/", "C:/p", 0, "."},
        {"C:/p/q", "C:/p", 1, ".."},
        {"C:/a/b/c", "C:/x", 3, R"(..\..\..\x)"},
        {"C:/a/b/c", "C:/x", 2, kNull},
        {"C:/p", "D:/p", 9, kNull},
        {"/x", "/y", 9, kNull},
        {"//one/s", "//other/s", 9, kNull},
        {"p", "p/r", 9, kNull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(gen_relative_path(c.from, c.to, false, c.max_up)), c.expected)
            << c.from << " to " << c.to;
    }
    const test::TempDir temp;
    const test::WorkingDirectory inside(temp.path());
    EXPECT_EQ(text(gen_relative_path("p", "q/r", true, 1)), R"(..\q\r)");
}

}  // namespace
