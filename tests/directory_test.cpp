// A directory stands for the files under it, each listed as if named, in
// order of path, bytes compared: inside a git work tree those the
// repository tracks or would, elsewhere every file but hidden ones.

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "helpers.h"

namespace {

// The files a run lists, in order: its banner's From lines.
std::vector<std::string> Listed(const RunResult &r) {
  std::vector<std::string> files;
  std::istringstream lines(r.out + r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("From File: ")) files.push_back(line.substr(11));
  return files;
}

// The user's git settings (an excludes file, say) kept out of a test's
// repositories: git and the tool alike run with these.
const char kGitEnvironment[] =
    "env -u GIT_DIR -u GIT_WORK_TREE -u GIT_INDEX_FILE -u XDG_CONFIG_HOME HOME=/nonexistent ";
const RunOptions kNoGitSettings = {.env = {"HOME=/nonexistent", "XDG_CONFIG_HOME"}};

// Runs `script` with sh in `dir`, git's own settings kept out; its status.
int Shell(const fs::path &dir, const std::string &script) {
  std::string run = "cd '" + dir.string() + "' && " + kGitEnvironment + "sh -ec '" + script + "' > /dev/null 2>&1";
  return std::system(run.c_str());
}

// A plain tree: files whose names sort by bytes otherwise than by
// letters, hidden ones, links to a file, to a directory above (a loop)
// and to nothing, a FIFO, a binary file and an empty directory.
void PlainTree(const fs::path &t) {
  for (const char *f : {"a.c", "Z.c", "b.c", "b-x.c", "b/c.c", "b/d/e.c", ".hidden.c", ".dir/f.c", ".dir/.g.c",
                        "b/.h/i.c"})
    WriteFile(t / f, std::string(f) + "\n");
  WriteFile(t / "logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\r", 12));
  fs::create_directory(t / "empty");
  fs::create_symlink(".", t / "loop");
  fs::create_symlink("..", t / "b/d/up");
  fs::create_symlink("a.c", t / "link.c");
  fs::create_symlink("nowhere", t / "dangling.c");
  ASSERT_EQ(0, mkfifo((t / "fifo.c").c_str(), 0644));
}

struct PlainCase {
  const char *name;
  std::vector<std::string> args;  // run in the tree, the document going beside it
  std::vector<std::string> listed;
  std::string err = "";
  std::string list = "";  // ../list.txt, for --files-from
};

const PlainCase kPlain[] = {
    {"whole_tree",
     {"."},
     {"./Z.c", "./a.c", "./b-x.c", "./b.c", "./b/c.c", "./b/d/e.c", "./link.c"},
     "qlncl: ./logo.png: not text, left out\n"},
    {"all_lists_the_binary",
     {"--all", "."},
     {"./Z.c", "./a.c", "./b-x.c", "./b.c", "./b/c.c", "./b/d/e.c", "./link.c", "./logo.png"}},
    {"named_hidden_directory", {".dir"}, {".dir/f.c"}},
    {"named_with_a_slash", {"b/"}, {"b/c.c", "b/d/e.c"}},
    {"among_files_in_place", {"a.c", "b", "Z.c"}, {"a.c", "b/c.c", "b/d/e.c", "Z.c"}},
    {"in_files_from", {"--files-from=../list.txt"}, {"b/d/e.c", "a.c"}, "", "b/d\na.c\n"},
    {"empty_directory_told", {"a.c", "empty"}, {"a.c"}, "qlncl: empty: holds no file to list\n"},
};

void PrintTo(const PlainCase &c, std::ostream *os) { *os << c.name; }

class PlainDirectory : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDirectory, ListsItsFiles) {
  const PlainCase &c = GetParam();
  TempDir dir;
  PlainTree(dir / "t");
  WriteFile(dir / "list.txt", c.list);
  std::vector<std::string> args = {"--output=../doc.qln"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult r = RunQlncl(dir / "t", args);
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ(c.err, r.err);
  EXPECT_EQ(c.listed, Listed(r));
}

INSTANTIATE_TEST_SUITE_P(Runs, PlainDirectory, ::testing::ValuesIn(kPlain),
                         [](const auto &info) { return std::string(info.param.name); });

// Without --output each file of the directory is listed beside itself, as
// a run naming it lists it; one not text is left out even when it is the
// directory's only file.
TEST(PlainDirectory, EachBesideItself) {
  TempDir dir;
  PlainTree(dir.path());
  WriteFile(dir / "bin/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\r", 12));
  RunResult r = RunQlncl(dir.path(), {"--quiet", "b", "bin"});
  EXPECT_EQ(1, r.status) << r.err;
  std::string e = ReadFile(dir / "b/d/e.qln");
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--quiet", "b/d/e.c"}).status);
  EXPECT_TRUE(SameBytes(ReadFile(dir / "b/d/e.qln"), e));
  EXPECT_TRUE(fs::exists(dir / "b/c.qln"));
  EXPECT_FALSE(fs::exists(dir / "bin/logo.qln"));
}

// A document written into the tree it lists is not listed by the next
// run's walk: that run lists what the first did, and says so.
TEST(PlainDirectory, TheDocumentItWritesLeftOut) {
  TempDir dir;
  PlainTree(dir.path());
  ASSERT_EQ(1, RunQlncl(dir.path(), {"--quiet", "--output=doc.qln", "b"}).status);
  std::string first = ReadFile(dir / "doc.qln");
  fs::rename(dir / "doc.qln", dir / "b/doc.qln");
  RunResult again = RunQlncl(dir.path(), {"--output=b/doc.qln", "b"});
  EXPECT_EQ(1, again.status) << again.err;
  EXPECT_EQ("qlncl: b/doc.qln: the document this run writes, left out\n", again.err);
  EXPECT_EQ((std::vector<std::string>{"b/c.c", "b/d/e.c"}), Listed(again));
  EXPECT_TRUE(SameBytes(first, ReadFile(dir / "b/doc.qln")));
}

TEST(PlainDirectory, NothingToList) {
  TempDir dir;
  PlainTree(dir.path());
  RunResult r = RunQlncl(dir.path(), {"--output=doc.qln", "empty"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("qlncl: empty: holds no file to list\nqlncl: no file to list\n", r.err);
  EXPECT_FALSE(fs::exists(dir / "doc.qln"));
}

// A directory under it that cannot be read fails the run before anything
// is written.  Root reads every directory.
TEST(PlainDirectory, UnreadableDirectoryUnderIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDir dir;
  PlainTree(dir.path());
  ASSERT_EQ(0, chmod((dir / "b/d").c_str(), 0));
  RunResult r = RunQlncl(dir.path(), {"--output=doc.qln", "."});
  chmod((dir / "b/d").c_str(), 0755);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("qlncl: ./b/d: Permission denied\n", r.err);
  EXPECT_FALSE(fs::exists(dir / "doc.qln"));
}

// What git itself lists of the work tree at `dir`, each path named as
// `name` would have it, by bytes.
std::vector<std::string> GitListed(const fs::path &dir, const std::string &name) {
  std::string out = CommandOutput("cd '" + dir.string() + "' && " + kGitEnvironment +
                                  "git ls-files -z --cached --others --exclude-standard");
  std::vector<std::string> files;
  for (size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
    files.push_back(name + "/" + out.substr(at, end - at));
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());  // a conflict's stages
  return files;
}

// A work tree: ignored build output, a file forced in under it, ignore
// rules in a subdirectory, in the repository's exclude file and a
// negated one; an untracked file and directory, a hidden file, a
// deleted one, a submodule and another repository within.
void Repository(const fs::path &dir) {
  std::string git = "git -c user.name=t -c user.email=t@t -c protocol.file.allow=always ";
  ASSERT_EQ(0, Shell(dir, "git init -q sub && cd sub && echo s > s.c && git add s.c && " + git + "commit -qm s"));
  std::string make = "git init -q top && cd top && mkdir -p src build lib && "
                     "printf \"build/\\n*.o\\n!keep.o\\n\" > .gitignore && echo \"*.tmp\" > src/.gitignore && "
                     "echo \"secret.c\" >> .git/info/exclude && "
                     "echo a > src/a.c && echo t > src/t.tmp && echo o > src/x.o && echo k > src/keep.o && "
                     "echo b > lib.c && echo out > build/out.c && echo forced > build/forced.c && "
                     "echo s > secret.c && echo u > untracked.c && echo z > lib/z.c && echo h > .hidden.c && "
                     "echo g > gone.c && git add .gitignore src lib.c gone.c && git add -f build/forced.c && " +
                     git + "submodule add -q ../sub sub && " + git + "commit -qm top && rm gone.c && " +
                     "git init -q nested && echo n > nested/n.c";
  ASSERT_EQ(0, Shell(dir, make));
}

const char kRepositoryTold[] =
    "qlncl: ./gone.c: not in the work tree, left out\n"
    "qlncl: ./nested: another repository, left out\n"
    "qlncl: ./sub: a submodule, left out\n";

// The run lists what git lists, but for what cannot be listed as a file
// (the submodule, the repository within, the deleted file), each told.
TEST(WorkTree, ListsWhatTheRepositoryTracks) {
  TempDir dir;
  Repository(dir.path());
#ifdef QLNCL_PDF
  std::vector<std::string> args = {"--pdf", "--contents", "--output=../x.pdf", "."};
#else
  std::vector<std::string> args = {"--contents", "--output=../x.qln", "."};
#endif
  RunResult r = RunQlncl(dir / "top", args, kNoGitSettings);
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_TRUE(r.err.starts_with(kRepositoryTold)) << r.err;
  const std::vector<std::string> want = {"./.gitignore", "./.gitmodules", "./.hidden.c",  "./build/forced.c",
                                         "./lib.c",      "./lib/z.c",     "./src/.gitignore", "./src/a.c",
                                         "./src/keep.o", "./untracked.c"};
  EXPECT_EQ(want, Listed(r));
  std::vector<std::string> git = GitListed(dir / "top", ".");
  std::erase_if(git, [](const std::string &f) { return f == "./gone.c" || f == "./sub" || f == "./nested/"; });
  EXPECT_EQ(git, want);
}

// A directory within the work tree stands for its part of it; a named
// submodule for the files of its own repository.
TEST(WorkTree, PartOfIt) {
  TempDir dir;
  Repository(dir.path());
  RunResult r = RunQlncl(dir / "top", {"--output=../x.qln", "src", "sub"}, kNoGitSettings);
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("", r.err);
  std::vector<std::string> listed = Listed(r);
  EXPECT_EQ((std::vector<std::string>{"src/.gitignore", "src/a.c", "src/keep.o", "sub/s.c"}), listed);
  listed.pop_back();
  EXPECT_EQ(GitListed(dir / "top/src", "src"), listed);
}

// This project's own checkout, every file git lists (--all: pictures
// too).  A copy of the sources without its repository has none to check.
TEST(WorkTree, ThisProject) {
  fs::path top = fs::path(QLNCL_TESTS).parent_path();
  if (Shell(top, "git rev-parse --is-inside-work-tree") != 0) GTEST_SKIP() << top << " is not a git work tree";
  TempDir dir;
  RunResult r = RunQlncl(top, {"--all", "--output=" + (dir / "x.qln").string(), "."}, kNoGitSettings);
  EXPECT_EQ(1, r.status) << r.err;
  std::vector<std::string> git = GitListed(top, ".");
  EXPECT_LT(100u, git.size());
  EXPECT_EQ(git, Listed(r));
}

}  // namespace
