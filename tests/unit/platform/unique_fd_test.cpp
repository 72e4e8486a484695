/*
 * Tests unique_fd, which owns one descriptor, hands it over on move and closes it only in its last
 * owner, along with reset and release. Also tests UniqueHandle, which calls its release function
 * only for a non-null handle.
 */
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/unique_handle.h"

namespace orin {
namespace {

// F_GETFD fails on a descriptor that is not open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, EachDescriptorIsClosedExactlyOnceByItsLastOwner) {
  int raw = OpenNull();
  ASSERT_GE(raw, 0);
  {
    unique_fd first(raw);
    unique_fd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    unique_fd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(raw)) << "a moved-from owner must not close";
  }
  EXPECT_FALSE(IsOpen(raw));

  // reset closes the old descriptor at once and takes the new one; release gives one up unclosed.
  int a = OpenNull(), b = OpenNull();
  unique_fd owner(a);
  // reset returns 0 and closes a before taking b.
  EXPECT_EQ(owner.reset(b), 0);
  EXPECT_FALSE(IsOpen(a));
  EXPECT_EQ(owner.release(), b);
  EXPECT_FALSE(owner);
  EXPECT_TRUE(IsOpen(b));
  EXPECT_EQ(owner.reset(), 0) << "resetting an empty owner closes nothing";
  close(b);

  // Assigning over a held descriptor closes it.
  int c = OpenNull(), d = OpenNull();
  unique_fd keeper(c);
  keeper = unique_fd(d);
  EXPECT_FALSE(IsOpen(c));
  EXPECT_TRUE(IsOpen(d));
}

// Counts the calls to the release function; the test sets it to 0 at its start.
int released = 0;
void CountRelease(int* value) {
  ++released;
  delete value;
}

TEST(UniqueHandle, ReleasesWithItsFunctionAndNeverANullHandle) {
  released = 0;
  { UniqueHandle<int, CountRelease> none; }
  EXPECT_EQ(released, 0);
  {
    UniqueHandle<int, CountRelease> handle(new int(7));
    // The move empties handle, so only moved releases, and released becomes 1.
    auto moved = std::move(handle);
  }
  EXPECT_EQ(released, 1);
}

}  // namespace
}  // namespace orin
