/*
 * Makes a test certificate authority and a server certificate signed by it, both on P-256 keys
 * with SHA-256 signatures, and writes them with the server's private key as PEM files. newCert
 * builds one certificate: it is self-signed when no issuer is given, otherwise its issuer name and
 * extensions come from the issuer. makeTestCerts builds the CA first, because the server
 * certificate's authority key identifier is taken from the CA's subject key identifier. Each
 * libcrypto failure throws through check, and unique_ptr deleters free the keys and certificates
 * on every path.
 */
#include "fakes/test_certs.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace jev::test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fakes: certificate: ") + what);
}

Key newKey() {
  Key k(EVP_EC_gen("prime256v1"), &EVP_PKEY_free);
  check(k != nullptr, "EC key");
  return k;
}

void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert newCert(const char* cn, long serial, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
             const std::vector<std::pair<int, std::string>>& exts) {
  Cert c(X509_new(), &X509_free);
  // The version field counts from zero, so 2 makes an X.509 v3 certificate, which extensions
  // require.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Valid from an hour before now to three days after, so a clock a little behind still accepts
  // it.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 3 * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // With no issuer the certificate names itself as issuer, which makes the CA self-signed.
  X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(c.get(), key);
  // A self-signed certificate is its own issuer context, so "hash" and "keyid" resolve against its
  // own key.
  for (const auto& [nid, value] : exts) addExt(c.get(), issuer ? issuer : c.get(), nid, value);
  check(X509_sign(c.get(), issuerKey, EVP_sha256()) > 0, "sign");
  return c;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr, "open");
  // A null cert selects the key branch, which writes the private key unencrypted.
  bool ok =
      cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  check(std::fclose(f) == 0 && ok, "write");
}

}  // namespace

TestCertFiles makeTestCerts(const std::string& dir, const std::vector<std::string>& hosts) {
  Key caKey = newKey(), serverKey = newKey();
  Cert ca = newCert("JEV Test CA", 1, caKey.get(), nullptr, caKey.get(),
                    {{NID_basic_constraints, "critical,CA:TRUE"},
                     {NID_key_usage, "critical,keyCertSign,cRLSign"},
                     {NID_subject_key_identifier, "hash"}});
  std::string san;
  for (const auto& h : hosts) san += "DNS:" + h + ",";
  san += "IP:127.0.0.1";
  Cert server = newCert("jev-fakes", 2, serverKey.get(), ca.get(), caKey.get(),
                        {{NID_subject_alt_name, san},
                         {NID_basic_constraints, "CA:FALSE"},
                         {NID_key_usage, "critical,digitalSignature"},
                         {NID_ext_key_usage, "serverAuth"},
                         {NID_authority_key_identifier, "keyid"}});
  TestCertFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  writePem(files.caFile, ca.get(), nullptr);
  writePem(files.certFile, server.get(), nullptr);
  writePem(files.keyFile, nullptr, serverKey.get());
  return files;
}

}  // namespace jev::test
