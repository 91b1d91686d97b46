// tools/deps on machines of each kind: as root, with sudo, with neither,
// without apt-get.  dpkg-query, id, sudo and apt-get are stand-ins that
// tell what is installed, who runs, and log what they are asked to do.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "helpers.h"

namespace {

enum class Runs { kNothing, kAptGet, kSudoAptGet };

struct DepsCase {
  const char *name;
  const char *set;  // tools/deps's argument
  bool root, sudo, apt_get;
  int status;
  Runs runs;
};

const std::string kDepsTool = "'" QLNCL_TESTS "/../tools/deps'";

// Everything tools/deps names is installed but file and dpkg-dev.
const char kMissing[] = "file dpkg-dev";

const DepsCase kDeps[] = {
    {"nothing_missing", "build", false, false, true, 0, Runs::kNothing},
    {"as_root", "deb", true, false, true, 0, Runs::kAptGet},
    {"as_root_with_sudo_there", "deb", true, true, true, 0, Runs::kAptGet},
    {"with_sudo", "deb", false, true, true, 0, Runs::kSudoAptGet},
    {"tests_need_the_packaging_tools", "test", false, true, true, 0, Runs::kSudoAptGet},
    {"ci_needs_them_too", "ci", true, false, true, 0, Runs::kAptGet},
    {"neither_root_nor_sudo", "deb", false, false, true, 1, Runs::kNothing},
    {"no_apt_get", "deb", true, true, false, 1, Runs::kNothing},
};

void PrintTo(const DepsCase &c, std::ostream *os) { *os << c.name; }

void Script(const fs::path &file, const std::string &body) {
  WriteFile(file, "#!/bin/sh\n" + body);
  chmod(file.c_str(), 0755);
}

// A machine: a directory for PATH with the stand-ins, and a log.
class Machine {
 public:
  Machine(bool root, bool sudo, bool apt_get) {
    fs::create_directory(dir_ / "bin");
    for (const char *tool : {"grep", "env"})
      fs::create_symlink(fs::exists(std::string("/usr/bin/") + tool) ? std::string("/usr/bin/") + tool
                                                                      : std::string("/bin/") + tool,
                         dir_ / "bin" / tool);
    std::string installed;
    std::istringstream all(CommandOutput(kDepsTool + " list"));
    for (std::string p; all >> p;)
      if ((std::string(" ") + kMissing + " ").find(" " + p + " ") == std::string::npos) installed += p + "\n";
    WriteFile(dir_ / "installed", installed);
    Script(dir_ / "bin/dpkg-query", "for a; do p=$a; done\ngrep -qxF \"$p\" '" + (dir_ / "installed").string() +
                                        "' || exit 1\nprintf 'install ok installed'\n");
    Script(dir_ / "bin/id", std::string("echo ") + (root ? "0" : "1000") + "\n");
    if (sudo) Script(dir_ / "bin/sudo", "AS_ROOT=1 exec \"$@\"\n");
    if (apt_get)
      Script(dir_ / "bin/apt-get", "echo \"${AS_ROOT:+sudo }apt-get $*\" >> '" + (dir_ / "log").string() + "'\n");
  }

  // Runs `command` with only the stand-ins on PATH: its status, and its
  // standard error in `err`.
  int Sh(const std::string &command, std::string *err = nullptr) {
    WriteFile(dir_ / "command", command + "\n");
    std::string run = "env -i PATH='" + (dir_ / "bin").string() + "' /bin/sh '" + (dir_ / "command").string() +
                      "' > /dev/null 2> '" + (dir_ / "err").string() + "'";
    int status = std::system(run.c_str());
    if (err) *err = ReadFile(dir_ / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const { return ReadFile(dir_ / "log"); }

 private:
  TempDir dir_;
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Deps : public ::testing::TestWithParam<DepsCase> {};

TEST_P(Deps, InstallsWhatIsMissing) {
  const DepsCase &c = GetParam();
  Machine m(c.root, c.sudo, c.apt_get);
  std::string err;
  EXPECT_EQ(c.status, m.Sh(kDepsTool + " " + c.set, &err)) << err;
  std::vector<std::string> log = Lines(m.Log());
  if (c.runs == Runs::kNothing) {
    EXPECT_TRUE(log.empty()) << m.Log();
  } else {
    // apt-get update, then an install of exactly what is missing, each as root
    std::string as = c.runs == Runs::kSudoAptGet ? "sudo apt-get " : "apt-get ";
    ASSERT_EQ(2u, log.size()) << m.Log();
    EXPECT_TRUE(log[0].starts_with(as + "update")) << log[0];
    EXPECT_TRUE(log[1].starts_with(as + "install ")) << log[1];
    EXPECT_TRUE(log[1].ends_with(std::string(" ") + kMissing)) << log[1];
  }
  if (c.status == 0) return;
  // a failure names the packages; where only root can install them, its
  // last line is the command to run as root
  EXPECT_TRUE(err.starts_with("tools/deps: cannot install")) << err;
  EXPECT_NE(std::string::npos, err.find(kMissing)) << err;
  if (!c.apt_get) return;
  std::vector<std::string> lines = Lines(err);
  ASSERT_FALSE(lines.empty());
  Machine as_root(true, false, true);
  EXPECT_EQ(0, as_root.Sh(lines.back())) << lines.back();
  log = Lines(as_root.Log());
  ASSERT_EQ(2u, log.size()) << as_root.Log();
  EXPECT_TRUE(log[0].starts_with("apt-get update")) << log[0];
  EXPECT_TRUE(log[1].starts_with("apt-get install ") && log[1].ends_with(std::string(" ") + kMissing)) << log[1];
}

INSTANTIATE_TEST_SUITE_P(Machines, Deps, ::testing::ValuesIn(kDeps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
