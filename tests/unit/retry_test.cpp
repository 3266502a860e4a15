// Rounds over the whole candidate list: another round only after a failure
// that may pass on its own, never more than the policy's rounds, with the
// round pauses through the pause seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/retry.h"

namespace jev {
namespace {

TEST(RetryRounds, OnlyATransientFailureEarnsAnotherRound) {
  const Error busy("HTTP 503: m1", ErrorKind::Transient);
  const Error gone("HTTP 404: up");
  struct Case {
    const char* name;
    std::vector<Status> answers;  // in the order the attempts come, two candidates a round
    size_t attempts;
    std::vector<long> pauses;
    bool ok;
  };
  const Case cases[] = {
      {"definitive answers end at once", {gone, gone}, 2, {}, false},
      {"a busy mirror earns the next rounds", {busy, gone, busy, gone, busy, gone}, 6, {300, 600}, false},
      {"the second round succeeds", {busy, gone, busy, Status()}, 4, {300}, true},
      {"a later round without a transient failure is the last", {busy, gone, gone, gone}, 4, {300}, false},
  };
  for (const Case& c : cases) {
    std::vector<long> pauses;
    size_t n = 0;
    Status s = tryCandidates(
        {"m1", "up"}, RetryPolicy{1, std::chrono::milliseconds(0), 3, std::chrono::milliseconds(300)},
        [&](const std::string&, size_t) { return n < c.answers.size() ? c.answers[n++] : Status(gone); },
        [&](std::chrono::milliseconds d) { pauses.push_back(static_cast<long>(d.count())); });
    EXPECT_EQ(n, c.attempts) << c.name;
    EXPECT_EQ(pauses, c.pauses) << c.name;
    EXPECT_EQ(s.ok(), c.ok) << c.name;
    // Of equally telling failures the later one is told: the upstream's 404.
    if (!s.ok()) {
      EXPECT_EQ(s.error().message(), gone.message()) << c.name;
    }
  }
}

// When every address fails alike the upstream's failure is told, wherever
// the order put it; a failure that tells more wins wherever it came from.
TEST(RetryRounds, AmongEqualFailuresTheUpstreamsIsTold) {
  const Error gone("HTTP 404: ");
  const Error full("磁盘已满", ErrorKind::LocalFile);
  struct Case {
    const char* name;
    std::vector<std::string> order;
    std::vector<Error> answers;  // by candidate, in order
    std::string told;
  };
  const Case cases[] = {
      {"upstream first", {"up", "m1", "m2"}, {gone, gone, gone}, "HTTP 404: up"},
      {"upstream in the middle", {"m1", "up", "m2"}, {gone, gone, gone}, "HTTP 404: up"},
      {"upstream last", {"m1", "m2", "up"}, {gone, gone, gone}, "HTTP 404: up"},
      {"a mirror's more telling failure", {"up", "m1"}, {gone, full}, "磁盘已满"},
      {"no upstream: the later one", {"m1", "m2"}, {gone, gone}, "HTTP 404: m2"},
  };
  for (const Case& c : cases) {
    Status s = tryCandidates(
        c.order, RetryPolicy{1, std::chrono::milliseconds(0)},
        [&](const std::string& url, size_t i) {
          const Error& e = c.answers[i];
          return Status(e.kind() == ErrorKind::LocalFile ? e : Error(e.message() + url, e.kind()));
        },
        {}, [](const std::string& url) { return url == "up"; });
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error().message(), c.told) << c.name;
  }
}

}  // namespace
}  // namespace jev
