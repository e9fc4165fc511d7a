// The program's own paths: the configuration directory from the XDG rules,
// its creation, and the help file's search.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orikan {
namespace {

// Sets or unsets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv or unsetenv changes the variable.
    if (const char* old = ::getenv(name)) old_ = old;
    // A null value means "unset for this test", while "" sets an empty variable. setenv copies its
    // argument, so callers may pass the c_str() of a temporary.
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable did not exist before, so the destructor unsets it instead of leaving
  // it set to "".
  std::optional<std::string> old_;
};

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array. The resulting path
    // has no trailing slash, hence the "/" the tests put before each name.
    char tmpl[] = "/tmp/orikan_paths_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(PathsTest, ConfigDirFollowsXdgConfigHome) {
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ + "/cfg").c_str());
  EXPECT_EQ(ConfigDir(), dir_ + "/cfg/orikan/");
  EXPECT_EQ(SettingsFilePath(), dir_ + "/cfg/orikan/orikan.ini");
  EXPECT_EQ(SubForumMenuListPath(), dir_ + "/cfg/orikan/orikan.SFM");
}

TEST_F(PathsTest, ConfigDirFallsBackToHomeDotConfig) {
  ScopedEnv home("HOME", dir_.c_str());
  // Unset, empty and relative values must all be ignored in favour of $HOME/.config.
  for (const char* xdg :
       {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    ScopedEnv unset("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(ConfigDir(), dir_ + "/.config/orikan/")
        << (xdg ? xdg : "(unset)");
  }
}

TEST_F(PathsTest, EnsureConfigDirCreatesMissingParents) {
  // Neither a nor b exists yet, and the value's own trailing slash must not be doubled in the
  // result.
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ + "/a/b/").c_str());
  ASSERT_EQ(ConfigDir(), dir_ + "/a/b/orikan/");
  EXPECT_TRUE(EnsureConfigDir());
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/a/b/orikan").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(EnsureConfigDir());  // once more: already there
}

TEST_F(PathsTest, EnsureConfigDirFailsOverAFile) {
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ + "/file").c_str());
  // A regular file stands where the parent directory should be, so no directory can be made below
  // it.
  FILE* f = std::fopen((dir_ + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(EnsureConfigDir());
}

TEST(ChooseDefaultLogTest, VanLogInAnyCase) {
  using Names = std::vector<std::string>;
  // The exact name wins; otherwise a single case variant is taken, and with none or several the
  // default comes back.
  struct Row {
    const char* name;
    Names names;
    const char* chosen;
  } rows[] = {
      {"van.log itself", {"main.log", "van.log"}, "van.log"},
      {"as DOS wrote it", {"main.log", "VAN.LOG", "VAN.old"}, "VAN.LOG"},
      {"any mix of case", {"Van.Log"}, "Van.Log"},
      {"van.log before another case", {"VAN.LOG", "van.log"}, "van.log"},
      {"two other cases: no guess", {"VAN.LOG", "Van.log"}, "van.log"},
      {"none at all", {}, "van.log"},
      {"near misses", {"VAN.LO", "VAN.LOGS", "VAN_LOG", "xVAN.LOG", "VAN.OLD"},
       "van.log"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ChooseDefaultLog(r.names, "van.log"), r.chosen) << r.name;
}

// Over the current directory, as orikan-cli asks.
TEST_F(PathsTest, DefaultSessionLogLooksInTheCurrentDirectory) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  EXPECT_EQ(DefaultSessionLog(), "van.log");
  std::fclose(std::fopen("VAN.LOG", "w"));
  EXPECT_EQ(DefaultSessionLog(), "VAN.LOG");
  // The working directory belongs to the whole process, so it is put back before TearDown removes
  // dir_.
  ASSERT_EQ(::chdir(here), 0);
}

TEST(HelpFilePathTest, FoundFromTheBuildTree) {
  // The test program runs from the build tree: the source tree's copy (or
  // an installed one) is found.
  const std::string path = HelpFilePath();
  // "/orikan.hlp" has 11 characters; the size check comes first so that size() - 11 cannot wrap
  // around.
  EXPECT_TRUE(path.size() > 11 &&
              path.compare(path.size() - 11, 11, "/orikan.hlp") == 0)
      << path;
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
}

}  // namespace
}  // namespace orikan
