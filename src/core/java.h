// Finding a Java installed on this machine, and telling its major version.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jev {

// The major version in a Java version text: "1.8.0_202" → 8, "17.0.8" → 17,
// "21" → 21; 0 when the text does not start with a number.
int parseJavaMajor(std::string_view version);

// The major version of the Java at `javaPath`: from the "release" file of its
// home when there is one, else by asking the executable ("-version"). 0 when
// neither tells. Blocks while the executable runs, at most 10 seconds.
int javaMajorVersion(const std::string& javaPath);

// Every Java executable under `dir`: depth-first, names in byte order, links
// not followed; stops when `visit` returns true (and says so).
bool walkJavas(const std::string& dir, const std::function<bool(const std::string&)>& visit);

// A Java of exactly the requested major version (0 means 8) installed on the
// machine: JAVA_HOME, then PATH (not the current directory), then the search
// roots depth-first in name order without following links. "" when none fits.
std::string FindJava(int majorVersion);

}  // namespace jev
