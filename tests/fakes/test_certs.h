// The fake services' certificates, made in-process with libcrypto (no openssl
// command: a Linux program started from wine has no readable exit code).
#pragma once

#include <string>
#include <vector>

namespace jev::test {

struct TestCertFiles {
  std::string caFile, certFile, keyFile;  // PEM
};

// A test CA and a server certificate signed by it for `hosts` (and
// 127.0.0.1), valid for three days, written into `dir`. Throws on failure.
TestCertFiles makeTestCerts(const std::string& dir, const std::vector<std::string>& hosts);

}  // namespace jev::test
