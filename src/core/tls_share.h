// One trust store for every TLS connection of the process.
//
// Loading the system CA bundle costs tens of milliseconds of CPU; libcurl
// would do it again for every new connection of every handle (each range
// worker and batch worker has its own). Instead one X509_STORE serves every
// connection's TLS context: it reads the system's hashed certificate
// directory as chains need it (or, without one, the bundle once), plus the
// certificates of JEV_CA_FILE when set. The store is rebuilt only when
// JEV_CA_FILE names another file or the file changes.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"

typedef void CURL;

namespace jev {

struct TrustStore;

// The process's trust store, loaded on first use.
Result<std::shared_ptr<TrustStore>> sharedTrustStore();

// Makes `curl`'s next connections verify against `store` instead of loading
// a CA bundle of their own. `store` must outlive the transfer.
void useTrustStore(CURL* curl, TrustStore* store);

// How many times CA certificates were loaded: the shared store's loads plus
// every connection whose TLS context arrived with certificates already in it
// (libcurl loading a bundle itself).
int64_t caLoadCount();

// How many TLS contexts (one per new connection) were set up.
int64_t tlsContextCount();

}  // namespace jev
