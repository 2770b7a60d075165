// What each errno value of the system becomes at the file services seam:
// its kind of failure and the system's own words for it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "host/posix/posix_host.h"
#include "support/fake_file_services.h"

namespace feldor {
namespace {

// Feeds errno numbers to hostFailureOf and checks the kind, that the result counts as failed, and
// that its reason matches strerror. A row needs only the number and its kind, because the test's
// name comes from strerrorname_np.
struct ErrnoCase {
  int number;
  HostFailureKind kind;

  friend void PrintTo(const ErrnoCase& c, std::ostream* out) {
    *out << strerrorname_np(c.number) << " is ";
    PrintTo(c.kind, out);
  }
};

class ErrnoMappingTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMappingTest, BecomesItsKindInTheSystemsWords) {
  const ErrnoCase& c = GetParam();
  const HostFailure failure = hostFailureOf(c.number);
  EXPECT_EQ(failure.kind, c.kind);
  EXPECT_TRUE(failure.failed());
  // Holds only while the system's message fits in HostReason::kRoom, since a longer one would be
  // cut.
  EXPECT_EQ(failure.reason.text(), std::strerror(c.number));
}

using enum HostFailureKind;
// On Linux EWOULDBLOCK is the same number as EAGAIN, so a separate EAGAIN row would repeat a test
// name, which gtest refuses.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoMappingTest,
    testing::Values(
        ErrnoCase{ENOENT, NotFound}, ErrnoCase{ENOTDIR, NotADirectory},
        ErrnoCase{EACCES, Denied}, ErrnoCase{EPERM, Denied},
        ErrnoCase{EISDIR, IsDirectory}, ErrnoCase{EBADF, BadHandle},
        ErrnoCase{EWOULDBLOCK, Held}, ErrnoCase{ETXTBSY, Held},
        ErrnoCase{EROFS, ReadOnly}, ErrnoCase{ENOSPC, NoSpace},
        ErrnoCase{EDQUOT, NoSpace}, ErrnoCase{EFBIG, TooLarge},
        ErrnoCase{EIO, DeviceFault}, ErrnoCase{ENXIO, DeviceGone},
        ErrnoCase{ENODEV, DeviceGone}, ErrnoCase{ENOMEDIUM, NoMedium},
        ErrnoCase{EMEDIUMTYPE, WrongMedium}, ErrnoCase{EMFILE, TooManyOpen},
        ErrnoCase{ENFILE, TooManyOpen}, ErrnoCase{ENAMETOOLONG, NameTooLong},
        ErrnoCase{ELOOP, Other}, ErrnoCase{EINVAL, Other},
        ErrnoCase{EINTR, Other}, ErrnoCase{EEXIST, Other},
        ErrnoCase{EOVERFLOW, Other}, ErrnoCase{EPIPE, Other},
        ErrnoCase{ESTALE, Other}, ErrnoCase{EILSEQ, Other}),
    [](const testing::TestParamInfo<ErrnoCase>& tested) {
      return std::string(strerrorname_np(tested.param.number));
    });

// Kept out of the table because strerrorname_np returns null for a number it does not know, and a
// std::string cannot be built from null.
TEST(UnknownErrnoTest, IsOtherInTheSystemsWords) {
  const HostFailure failure = hostFailureOf(4095);
  EXPECT_EQ(failure.kind, HostFailureKind::Other);
  EXPECT_EQ(failure.reason.text(), "Unknown error 4095");
}

}  // namespace
}  // namespace feldor
