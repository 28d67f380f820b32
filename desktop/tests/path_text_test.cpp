/*
 * Tests the path-text helpers as pure string functions. A table checks normalize_path,
 * path_dirname, path_basename and path_extname on each input path, and one further test covers
 * join_paths, resolve_paths, the suffix form of path_basename and is_absolute_path.
 */
#include "path_text.hpp"

#include <gtest/gtest.h>

#include "case_name.hpp"

namespace qv {
namespace {

// Expected results for one input path. The row {"a/..", ".", "a", "..", ""} shows that dirname and
// basename work on the text as given, before any ".." is resolved.
struct PathCase {
  const char* path;
  const char* normalized;
  const char* dirname;
  const char* basename;
  const char* extname;
};

class PathTexts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTexts, SplitAndNormalise) {
  const auto& c = GetParam();
  // The streamed path names the input when an expectation fails, since all four checks share one
  // row.
  EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;
  EXPECT_EQ(path_dirname(c.path), c.dirname) << c.path;
  EXPECT_EQ(path_basename(c.path), c.basename) << c.path;
  EXPECT_EQ(path_extname(c.path), c.extname) << c.path;
}

// Rows cover empty input (which normalises to "."), a trailing slash that is kept ("/a/b/" stays,
// "a/../" becomes "./"), and ".." above the root being dropped ("/../x" gives "/x"). They also
// cover a leading-dot name having no extension and a trailing dot counting as one.
INSTANTIATE_TEST_SUITE_P(
    Table, PathTexts,
    ::testing::Values(PathCase{"", ".", ".", "", ""}, PathCase{"/", "/", "/", "", ""}, PathCase{"a", "a", ".", "a", ""},
                      PathCase{"/a", "/a", "/", "a", ""}, PathCase{"/a/b/", "/a/b/", "/a", "b", ""},
                      PathCase{"a/b/../c", "a/c", "a/b/..", "c", ""}, PathCase{"../../x", "../../x", "../..", "x", ""},
                      PathCase{"/../x", "/x", "/..", "x", ""}, PathCase{"a/..", ".", "a", "..", ""},
                      PathCase{"a/../", "./", "a", "..", ""}, PathCase{"./", "./", ".", ".", ""},
                      PathCase{"x//y/./z", "x/y/z", "x//y/.", "z", ""},
                      PathCase{"/d/.bashrc", "/d/.bashrc", "/d", ".bashrc", ""},
                      PathCase{"f.tar.gz", "f.tar.gz", ".", "f.tar.gz", ".gz"},
                      PathCase{"index.", "index.", ".", "index.", "."}),
    [](const auto& info) { return testing::case_name(info.index, info.param.path); });

TEST(PathTexts, JoinResolveAndSuffixes) {
  EXPECT_EQ(join_paths({}), ".");
  EXPECT_EQ(join_paths({"", ""}), ".");
  EXPECT_EQ(join_paths({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(join_paths({"a", "/b"}), "a/b") << "joining never restarts at an absolute part";
  // resolve_paths starts from the given working folder; ".." past the root stays at "/", as {"/a",
  // "..", ".."} shows.
  EXPECT_EQ(resolve_paths({}, "/work"), "/work");
  EXPECT_EQ(resolve_paths({"x/"}, "/work"), "/work/x");
  EXPECT_EQ(resolve_paths({"/a", "..", ".."}, "/work"), "/");
  EXPECT_EQ(path_basename("/a/c.txt", ".txt"), "c");
  EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt") << "a name that is only the suffix stays";
  EXPECT_EQ(path_basename("/a/c.txt", "x"), "c.txt");
  EXPECT_TRUE(is_absolute_path("/"));
  EXPECT_FALSE(is_absolute_path("./a"));
}

}  // namespace
}  // namespace qv
