// Download mirrors: which mirror URLs stand in for an upstream URL.
#pragma once

#include <string>
#include <vector>

namespace jev {

// The three mirror base URLs (scheme + host, no trailing slash), tried in this order.
extern const std::vector<std::string> MirrorHosts;

// One rewrite rule: an upstream URL prefix and the path under which a mirror
// serves that upstream.
struct MirrorRule {
  std::string From;
  std::string Path;
};

// The rewrite rules, first match wins.
extern const std::vector<MirrorRule> mirrorRules;

// The candidate URLs for `rawURL` in the order to try them: mirror 1, 2, 3,
// then `rawURL` itself when a rule covers it; otherwise `rawURL` alone.
// Never empty; the last element is always `rawURL`.
std::vector<std::string> ToMirrors(const std::string& rawURL);

// Whether `url` is on one of the mirrors rather than an upstream host.
bool isMirrorURL(const std::string& url);

// The candidates of a file known by several addresses: `url`, then `alts`,
// then the mirrors of `url`; empty addresses and repeats dropped.
std::vector<std::string> candidatesWithAlternatives(const std::string& url, const std::vector<std::string>& alts);

}  // namespace jev
