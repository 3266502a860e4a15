#include "core/tls_share.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/text.h"

namespace jev {

struct TrustStore {
  X509_STORE* store = nullptr;
  bool byDirectory = false;     // grows as connections look certificates up
  std::atomic<int> objects{0};  // certificates in it as last seen
  ~TrustStore() { X509_STORE_free(store); }
};

namespace {

std::atomic<int64_t> caLoads{0};
std::atomic<int64_t> tlsContexts{0};

// The CA bundle and directory libcurl was built to trust.
struct DefaultCAs {
  std::string file, dir;
};

DefaultCAs defaultCAs() {
  DefaultCAs out;
  CURL* c = curl_easy_init();
  if (!c) return out;
  char* file = nullptr;
  char* dir = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CAINFO, &file) == CURLE_OK && file) out.file = file;
  if (curl_easy_getinfo(c, CURLINFO_CAPATH, &dir) == CURLE_OK && dir) out.dir = dir;
  curl_easy_cleanup(c);
  return out;
}

Status addPEMFile(X509_STORE* store, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return Error(strfmt("JEV_CA_FILE %s: %s", path.c_str(), std::strerror(errno)));
  int added = 0;
  while (X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, c);  // a repeat is harmless
    X509_free(c);
    added++;
  }
  std::fclose(f);
  if (added == 0) return Error(strfmt("JEV_CA_FILE %s: no certificate", path.c_str()));
  return {};
}

int objectCount(X509_STORE* store) {
  X509_STORE_lock(store);
  int n = sk_X509_OBJECT_num(X509_STORE_get0_objects(store));
  X509_STORE_unlock(store);
  return n;
}

// Whether `dir` holds certificates under the names OpenSSL looks up
// ("<8 hex digits of the subject hash>.<n>", as c_rehash makes them).
bool hasHashNames(const std::string& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    bool hashed = name.size() >= 10 && name[8] == '.' &&
                  std::all_of(name.begin(), name.begin() + 8, [](unsigned char c) { return std::isxdigit(c); });
    if (hashed) return true;
  }
  return false;
}

Result<std::shared_ptr<TrustStore>> loadStore(const char* extraFile) {
  auto ts = std::make_shared<TrustStore>();
  ts->store = X509_STORE_new();
  if (!ts->store) return Error("X509_STORE_new failed");
  static const DefaultCAs defaults = defaultCAs();
  // A directory of certificates by subject hash is read one certificate at a
  // time, when a chain needs it; parsing the whole bundle up front costs
  // about 20 ms of CPU before the first byte. A missing bundle and directory
  // leave only the extra certificates, as libcurl would.
  if (!defaults.dir.empty() && hasHashNames(defaults.dir)) {
    X509_STORE_load_locations(ts->store, nullptr, defaults.dir.c_str());
    ts->byDirectory = true;
  } else if (!defaults.file.empty()) {
    X509_STORE_load_locations(ts->store, defaults.file.c_str(), nullptr);
  }
  if (extraFile) {
    if (Status s = addPEMFile(ts->store, extraFile); !s) return s.error();
  }
  // What libcurl sets on the stores it builds.
  X509_STORE_set_flags(ts->store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  ts->objects = objectCount(ts->store);
  caLoads++;
  return ts;
}

CURLcode installStore(CURL*, void* sslctx, void* userptr) {
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  auto* ts = static_cast<TrustStore*>(userptr);
  tlsContexts++;
  // Certificates loaded by libcurl, into the context's own store before this
  // call or into the shared one after an earlier call, count as loads.
  X509_STORE* own = SSL_CTX_get_cert_store(ctx);
  if (own && own != ts->store && objectCount(own) > 0) caLoads++;
  if (int now = objectCount(ts->store); ts->objects.exchange(now) != now && !ts->byDirectory) caLoads++;
  X509_STORE_up_ref(ts->store);
  SSL_CTX_set_cert_store(ctx, ts->store);  // frees the context's own, empty store
  return CURLE_OK;
}

}  // namespace

Result<std::shared_ptr<TrustStore>> sharedTrustStore() {
  static std::mutex mu;
  static std::string cachedKey;
  static std::shared_ptr<TrustStore> cached;
  const char* env = std::getenv("JEV_CA_FILE");
  std::string key = "-";
  if (env && *env) {
    std::error_code ec;
    // The size too: some systems keep the time in whole seconds only.
    auto mtime = std::filesystem::last_write_time(env, ec);
    auto size = ec ? 0 : std::filesystem::file_size(env, ec);
    if (ec) return Error(strfmt("JEV_CA_FILE %s: %s", env, ec.message().c_str()));
    key = strfmt("%s|%lld|%llu", env, (long long)mtime.time_since_epoch().count(), (unsigned long long)size);
  } else {
    env = nullptr;
  }
  std::lock_guard lock(mu);
  if (cached && key == cachedKey) return cached;
  auto loaded = loadStore(env);
  if (!loaded) return loaded.error();
  cachedKey = key;
  cached = *loaded;
  return cached;
}

void useTrustStore(CURL* curl, TrustStore* store) {
  // No bundle of libcurl's own: the context gets the shared store instead.
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
#if LIBCURL_VERSION_NUM >= 0x075700
  // libcurl's own store cache would put a store of an earlier handle back over this one.
  curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installStore);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, store);
}

int64_t caLoadCount() { return caLoads.load(); }

int64_t tlsContextCount() { return tlsContexts.load(); }

}  // namespace jev
