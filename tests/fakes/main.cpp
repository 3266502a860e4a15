// jev-fakes: the fake services as a program of their own, for end-to-end
// tests that run the real launcher binary.
//
//   jev-fakes --root DIR --ca-out FILE [--port N] [--host NAME]... [--community]
//             [--loaders VERSION,...] [--auth-client-id ID]
//
// Lines on standard input change the answers while it runs, each answered
// with "jev-fakes done" on standard output once in force: "unavailable" makes
// every host answer 503 with an HTML error page, "recover" ends every fault.
//
// With --auth-client-id the sign-in services answer too (AuthFakes for that
// client id), polling every second until POST https://login.microsoftonline.com/fake/approve.
//
// --community adds the community services with their sample catalogue
// (fakes/community_fakes.h).
//
// Serves DIR/HOST/PATH for https://HOST/PATH (with --loaders also the mod
// loaders' services, Fabric profiles for those game versions), copies the test CA to FILE and
// prints one line, "jev-fakes port=PORT JEV_CONNECT_TO=VALUE", once it
// listens. Runs until killed (SIGTERM or SIGINT end it cleanly).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "fakes/community_fakes.h"
#include "fakes/auth_fakes.h"
#include "fakes/fake_services.h"
#include "fakes/loader_fakes.h"
#include "base/text.h"

const char* const kUsage =
    "usage: jev-fakes --root DIR --ca-out FILE [--port N] [--host NAME]... [--community] [--loaders VERSION,...] "
    "[--auth-client-id ID]\n";

int main(int argc, char** argv) {
  std::string root, caOut, loaders, authClientID;
  bool community = false;
  jev::test::FakeServices::Options opts;
  opts.setEnv = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "jev-fakes: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--root")
      root = next();
    else if (a == "--ca-out")
      caOut = next();
    else if (a == "--port")
      opts.port = std::stoi(next());
    else if (a == "--host")
      opts.extraHosts.push_back(next());
    else if (a == "--community")
      community = true;
    else if (a == "--loaders")
      loaders = next();
    else if (a == "--auth-client-id")
      authClientID = next();
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (root.empty() || caOut.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // server threads inherit the mask

  jev::test::FakeServices fakes(opts);
  fakes.serveDir(root);
  if (community) jev::test::serveCommunity(fakes, jev::test::sampleCatalog());
  if (!loaders.empty()) jev::test::addLoaderServices(fakes, jev::split(loaders, ','));
  std::unique_ptr<jev::test::AuthFakes> auth;
  if (!authClientID.empty()) {
    auth = std::make_unique<jev::test::AuthFakes>(fakes, authClientID);
    auth->setApproved(false);
    auth->setPolling(1, 900);
  }
  {
    std::ifstream in(fakes.caFile(), std::ios::binary);
    std::ofstream out(caOut, std::ios::binary);
    out << in.rdbuf();
    if (!out) {
      std::fprintf(stderr, "jev-fakes: cannot write %s\n", caOut.c_str());
      return 1;
    }
  }
  std::printf("jev-fakes port=%d JEV_CONNECT_TO=%s\n", fakes.port(), fakes.env()["JEV_CONNECT_TO"].c_str());
  std::fflush(stdout);
  std::thread([&fakes] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line == "unavailable") {
        for (const std::string& h : fakes.hosts()) fakes.fault(h, jev::test::Fault::Unavailable);
      } else if (line == "recover") {
        fakes.clearFaults();
      }
      std::printf("jev-fakes done\n");
      std::fflush(stdout);
    }
  }).detach();

  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
