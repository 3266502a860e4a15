// The game's version manifest and version JSON model, the fetches that read
// them and the written form of a version JSON.
//
// Reading is typed: only the keys below are read, a null or missing key
// leaves the field empty, and a value of the wrong JSON type for a known key
// is a decode error naming the key's path. Every other key is ignored.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace jev {

// A list or map that remembers whether its document had it: the written form
// writes an absent one as null and a present empty one as [] or {}. A
// non-empty value always counts as present, so code that fills one need not
// set the flag.
template <class C>
struct Nullable : C {
  using C::C;
  Nullable() = default;
  Nullable(C c) : C(std::move(c)) {}  // NOLINT: implicit on purpose

  // True when the document had the key with a list or map value (even empty).
  bool present = false;

  bool isNull() const { return !present && this->empty(); }
  friend bool operator==(const Nullable& a, const Nullable& b) {
    return a.isNull() == b.isNull() && static_cast<const C&>(a) == static_cast<const C&>(b);
  }
};

// One entry of the version manifest.
struct VersionEntry {
  std::string ID;           // id
  std::string Type;         // type
  std::string URL;          // url: the version JSON
  std::string ReleaseTime;  // releaseTime, passed through unchanged
  std::string SHA1;         // sha1 of the version JSON, "" when absent
  bool operator==(const VersionEntry&) const = default;
};

// The manifest document.
struct VersionManifest {
  Nullable<std::map<std::string, std::string>> Latest;  // latest: read, not used
  Nullable<std::vector<VersionEntry>> Versions;         // versions, document order
  bool operator==(const VersionManifest&) const = default;
};

// One downloadable file.
struct Artifact {
  std::string Path;  // path: relative to the libraries directory, "/"-separated
  std::string URL;   // url
  std::string SHA1;  // sha1: 40 lower-case hex digits, or empty
  int64_t Size = 0;  // size in bytes
  bool operator==(const Artifact&) const = default;
};

struct LibraryDownloads {
  std::optional<jev::Artifact> Artifact;                       // artifact: absent when missing or null
  Nullable<std::map<std::string, jev::Artifact>> Classifiers;  // classifiers: name -> file
  bool operator==(const LibraryDownloads&) const = default;
};

struct Library {
  std::string Name;  // name: group:artifact:version[:classifier]
  std::string URL;   // url: Maven repository base or direct JAR URL; may be empty
  // sha1 and size beside name and url (the Fabric and Quilt profiles give
  // them): the JAR at the coordinate's path; "" and 0 when not given.
  std::string SHA1;
  int64_t Size = 0;
  LibraryDownloads Downloads;                            // downloads
  Nullable<std::map<std::string, std::string>> Natives;  // natives: OS name -> classifier
  // rules: the systems the library is for, each rule held as its canonical
  // JSON text like an argument element (libraryAllowed reads them).
  Nullable<std::vector<std::string>> Rules;
  bool operator==(const Library&) const = default;
};

// Argument lists. Each element is held as its compact JSON text exactly as it
// is written back: a text element as a JSON string literal ("\"--demo\""), a
// conditional argument as an object with its keys in byte order, numbers as
// double-precision values in shortest form. Parse an element to look inside;
// the text form keeps nlohmann/json.hpp out of this header and makes equal
// elements equal texts. An element that is not JSON text is written as null.
struct Arguments {
  Nullable<std::vector<std::string>> Game;  // game
  Nullable<std::vector<std::string>> JVM;   // jvm
  bool operator==(const Arguments&) const = default;
};

struct Downloads {
  Artifact Client;  // client: only URL and SHA1 are used
  Artifact Server;  // server: read, not used
  bool operator==(const Downloads&) const = default;
};

struct AssetIndex {
  std::string ID;  // id: index name, file name of the stored index
  std::string URL;
  std::string SHA1;
  int64_t Size = 0;
  int64_t TotalSize = 0;  // totalSize
  bool operator==(const AssetIndex&) const = default;
};

struct JavaVersionInfo {
  std::string Component;  // component, e.g. "java-runtime-gamma"
  int MajorVersion = 0;   // majorVersion: 0 when absent
  bool operator==(const JavaVersionInfo&) const = default;
};

// One version JSON; the written form keeps this field order.
struct VersionDetail {
  std::string ID;                            // id
  std::string MainClass;                     // mainClass
  std::string Assets;                        // assets
  std::string Type;                          // type
  std::string MinecraftArguments;            // minecraftArguments: legacy, space-separated
  jev::Arguments Arguments;                  // arguments
  Nullable<std::vector<Library>> Libraries;  // libraries, document order
  jev::Downloads Downloads;                  // downloads
  jev::AssetIndex AssetIndex;                // assetIndex
  JavaVersionInfo JavaVersion;               // javaVersion
  std::string InheritsFrom;                  // inheritsFrom
  // logging: the whole object as canonical JSON text, "" when absent
  // (clientLogging reads it).
  std::string Logging;
  std::string ReleaseTime;  // releaseTime, as read
  std::string Time;         // time, as read
  bool operator==(const VersionDetail&) const = default;
};

// The manifest from the game's version-metadata host, through the mirrors.
// Blocks; any thread. Errors: the fetch's error or the decode error, unchanged.
Result<VersionManifest> FetchManifest();

// A version JSON fetched through the mirrors; with a `sha1` (the manifest
// entry's), only a body with that SHA-1 is taken. Blocks; any thread.
Result<VersionDetail> FetchVersionDetail(const std::string& url, const std::string& sha1 = "");

// A version JSON read from disk.
Result<VersionDetail> FetchVersionDetailFromFile(const std::string& path);

Result<VersionManifest> decodeVersionManifest(std::string_view json);
Result<VersionDetail> decodeVersionDetail(std::string_view json);

// The written form: every field in model order, absent lists/maps and an
// absent artifact as null, map keys in byte order, "<", ">", "&" escaped,
// two-space indent, no trailing newline. Write it with mode 0644. A library's
// rules, logging, releaseTime and time are written as read and left out when
// the document had none, so the file is never poorer than the one it
// replaces (other launchers sharing the directory read them).
std::string encodeVersionDetail(const VersionDetail& d);

// The client's logging configuration named by a version JSON.
struct ClientLogging {
  std::string Argument;  // JVM argument with "${path}" for the file's place
  std::string FileID;    // file name of the configuration
  std::string URL;
  std::string SHA1;
  int64_t Size = 0;
};

// logging.client of `d`, when it names a file and an argument.
std::optional<ClientLogging> clientLogging(const VersionDetail& d);

// An id from a downloaded document (version, asset index, logging file) that
// becomes a file or directory name: refused by checkFileName's rule, and when
// it holds "..", so that nothing can be written outside the directory meant
// for it.
Status checkFileNameID(std::string_view id);

}  // namespace jev
