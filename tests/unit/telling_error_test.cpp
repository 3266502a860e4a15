// Of several failed attempts, the one that says most about what went wrong is
// reported: a local file error, then a verification failure, then the rest.
#include <gtest/gtest.h>

#include "core/retry.h"

namespace jev {
namespace {

TEST(TellingError, TheMostTellingAttemptIsReported) {
  const Error notFound("GET m3 status 404");
  const Error mismatch("SHA1 校验失败", ErrorKind::Verification);
  const Error full("write x.tmp: No space left on device", ErrorKind::LocalFile);
  const Error reset("connection reset");
  struct Case {
    std::vector<Error> attempts;
    std::string want;
  } cases[] = {
      {{mismatch, notFound}, mismatch.message()},
      {{notFound, full, mismatch, notFound}, full.message()},
      {{full, mismatch}, full.message()},
      {{notFound, reset}, reset.message()},  // among equals, the later one
      {{Error::wrap("下载失败 u", full), notFound}, "下载失败 u: " + full.message()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> candidates(c.attempts.size(), "u");
    size_t n = 0;
    Status s = tryCandidates(candidates, RetryPolicy{1, std::chrono::milliseconds(0)},
                             [&](const std::string&, size_t) -> Status { return c.attempts[n++]; });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), c.want);
  }
}

TEST(TellingError, WrappingKeepsTheKindOfWhatFailed) {
  Error e = Error::wrap("部分文件下载失败", Error::wrap("下载失败 u", Error("x", ErrorKind::LocalFile)));
  EXPECT_EQ(e.kind(), ErrorKind::LocalFile);
  EXPECT_EQ(Error("y").kind(), ErrorKind::Other);
}

}  // namespace
}  // namespace jev
