// Saves whose output cannot be written: the disk fills up part-way (a
// file-size limit makes every write past it fail, as a full disk does), or
// the output folder is read-only. For every kind of output the save must end
// normally, say that the output could not be written, log the reason, and
// leave the input untouched.
//
// Each save runs in a child process, since the limits it needs (the
// file-size limit, another user for the read-only folder when the tests run
// as root, who may write anywhere) must not reach the rest of the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "recovery/recovery_context.h"
#include "support/test_support.h"
#include "writers/access_output.h"

namespace salvoran::testing {
namespace {

enum class Target { Sqlite3, Sqlite2, Access };
enum class Failure { DiskFull, ReadOnlyFolder };

// What the child found, as its exit status.
enum ChildResult : int {
  kAsExpected = 0,
  kNotScanned = 10,
  kReportedSuccess = 11,
  kNoReason = 12,
  kCannotDropPrivileges = 13,
};

constexpr rlim_t kFileSizeLimit = 64 * 1024;
constexpr uid_t kNobody = 65534;

bool Save(Recovery& recovery, Target target, const std::string& output) {
  RecoveryContext& context = recovery.context;
  context.sqlite2Output = target == Target::Sqlite2;
  if (target != Target::Access) return SaveAll(recovery, output);
  recovery.frame.Tree().SetCheck(context.rootNode, true);
  recovery.frame.SetAnswerPolicy([](const MessageRequest& request) {
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  });
  return SaveToAccess(context, *context.parser, recovery.frame, output);
}

bool LoggedAnError(const Recovery& recovery) {
  for (const std::string& line : recovery.frame.logLines()) {
    if (line.rfind("Error: ", 0) == 0) return true;
  }
  return false;
}

[[noreturn]] void RunChild(const std::string& input, const std::string& output, Target target, Failure failure) {
  if (failure == Failure::DiskFull) {
    // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  } else if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    ::_exit(kCannotDropPrivileges);
  }
  int result = kAsExpected;
  {
    auto recovery = Scan(input);
    if (!recovery->context.parser) {
      result = kNotScanned;
    } else {
      const bool saved = Save(*recovery, target, output);
      if (saved || !recovery->context.saveReport.outputUnwritable) {
        result = kReportedSuccess;
      } else if (!LoggedAnError(*recovery)) {
        result = kNoReason;
      }
    }
  }
  std::fflush(nullptr);
  ::_exit(result);
}

// "" when the child's save failed as it should, else what went wrong.
std::string SaveInChild(const std::string& input, const std::string& output, Target target, Failure failure) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) RunChild(input, output, target, failure);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return std::string("the save died of signal ") + strsignal(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case kAsExpected:
      return "";
    case kNotScanned:
      return "the input was not scanned";
    case kReportedSuccess:
      return "the save reported success";
    case kNoReason:
      return "no \"Error: \" line says why";
    case kCannotDropPrivileges:
      return "cannot run as another user";
    default:
      return "the child exited with status " + std::to_string(WEXITSTATUS(status));
  }
}

struct Case {
  const char* name;
  Target target;
  Failure failure;
};

class OutputFailureTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Readable by the other user the read-only case runs as.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    if (GetParam().target == Target::Sqlite2) {
      input_ = dir_.File("input2.db");
      WriteFileBytes(input_, ReadFileBytes(std::string(SALVORAN_TEST_DATA) + "/sqlite2/bigtable.db"));
    } else {
      input_ = dir_.File("input3.db");
      std::vector<std::string> sql = {"CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, b BLOB)"};
      for (int k = 0; k < 2000; ++k) {
        sql.push_back("INSERT INTO t(s, b) VALUES (printf('%.*c', 200, 'x'), randomblob(300))");
      }
      MakeDatabase(input_, sql);
    }
    ::chmod(input_.c_str(), 0644);
  }

  ScratchDir dir_;
  std::string input_;
};

TEST_P(OutputFailureTest, SaveSaysTheOutputCannotBeWrittenAndLeavesTheInputAlone) {
  const Case& c = GetParam();
  std::string folder = dir_.path();
  if (c.failure == Failure::ReadOnlyFolder) {
    folder = dir_.File("read-only");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
  }
  const std::string output = folder + (c.target == Target::Access ? "/out.mdb" : "/out.db");
  const std::vector<uint8_t> before = ReadFileBytes(input_);

  EXPECT_EQ(SaveInChild(input_, output, c.target, c.failure), "");

  EXPECT_TRUE(ReadFileBytes(input_) == before) << "the input file was changed";
  struct stat st {};
  if (c.failure == Failure::DiskFull && ::stat(output.c_str(), &st) == 0) {
    EXPECT_LE(static_cast<rlim_t>(st.st_size), kFileSizeLimit);
  }
  if (c.failure == Failure::ReadOnlyFolder) {
    EXPECT_FALSE(std::filesystem::exists(output));
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputFailureTest,
                         ::testing::Values(Case{"Sqlite3DiskFull", Target::Sqlite3, Failure::DiskFull},
                                           Case{"Sqlite3ReadOnly", Target::Sqlite3, Failure::ReadOnlyFolder},
                                           Case{"Sqlite2DiskFull", Target::Sqlite2, Failure::DiskFull},
                                           Case{"Sqlite2ReadOnly", Target::Sqlite2, Failure::ReadOnlyFolder},
                                           Case{"AccessDiskFull", Target::Access, Failure::DiskFull},
                                           Case{"AccessReadOnly", Target::Access, Failure::ReadOnlyFolder}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace salvoran::testing
