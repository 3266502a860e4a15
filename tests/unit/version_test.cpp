/*
 * Tests reading and writing of version detail documents and the version manifest.
 * decodeVersionDetail fills a VersionDetail model, and encodeVersionDetail writes it back with
 * two-space indent, keys in the model's order, and empty values for what the source lacks. The
 * round trip must reproduce both the model and the exact text. expectProjection walks a schema
 * over each real fixture and its written form to check every key and value. Other tests cover
 * file-name ids, manifest order, and errors that name the faulty key.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/version.h"
#include "support/test_host.h"

namespace jev {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Keys are out of model order, id holds <, & and >, an argument object carries a rule plus extra
// numeric fields, natives use a differently cased key, and one size does not fit in 32 bits, so
// each writing rule is exercised.
const char* kSmallDetail = R"({
  "releaseTime": "2020-01-01T00:00:00+00:00",
  "type": "release",
  "id": "x<&>y",
  "arguments": {
    "jvm": [],
    "game": ["--a", {"value": "--w", "weight": 3, "ratio": 1.50, "big": 1e21,
                     "rules": [{"action": "allow", "features": {"has_custom_resolution": true}}]}]
  },
  "libraries": [
    {"name": "org.lwjgl:lwjgl:3.3.1",
     "rules": [{"action": "allow"}],
     "natives": {"windows": "natives-windows", "linux": "natives-linux", "Osx": "natives-macos"},
     "downloads": {"classifiers": {
       "natives-windows": {"url": "https://l/w.jar", "path": "w.jar", "sha1": "aa", "size": 2},
       "natives-linux": {"size": 1, "path": "l.jar", "url": "https://l/l.jar", "sha1": "bb"}}}},
    {"name": "com.example:lib:1.0", "url": "https://maven.example/",
     "downloads": {"artifact": {"path": "com/example/lib/1.0/lib-1.0.jar", "sha1": "cc", "size": 1234567890123,
                                "url": "https://maven.example/com/example/lib/1.0/lib-1.0.jar"}}}
  ],
  "javaVersion": {"majorVersion": 17}
})";

const char* kSmallDetailWritten = R"({
  "id": "x\u003c\u0026\u003ey",
  "mainClass": "",
  "assets": "",
  "type": "release",
  "minecraftArguments": "",
  "arguments": {
    "game": [
      "--a",
      {
        "big": 1e+21,
        "ratio": 1.5,
        "rules": [
          {
            "action": "allow",
            "features": {
              "has_custom_resolution": true
            }
          }
        ],
        "value": "--w",
        "weight": 3
      }
    ],
    "jvm": []
  },
  "libraries": [
    {
      "name": "org.lwjgl:lwjgl:3.3.1",
      "url": "",
      "downloads": {
        "artifact": null,
        "classifiers": {
          "natives-linux": {
            "path": "l.jar",
            "url": "https://l/l.jar",
            "sha1": "bb",
            "size": 1
          },
          "natives-windows": {
            "path": "w.jar",
            "url": "https://l/w.jar",
            "sha1": "aa",
            "size": 2
          }
        }
      },
      "natives": {
        "Osx": "natives-macos",
        "linux": "natives-linux",
        "windows": "natives-windows"
      },
      "rules": [
        {
          "action": "allow"
        }
      ]
    },
    {
      "name": "com.example:lib:1.0",
      "url": "https://maven.example/",
      "downloads": {
        "artifact": {
          "path": "com/example/lib/1.0/lib-1.0.jar",
          "url": "https://maven.example/com/example/lib/1.0/lib-1.0.jar",
          "sha1": "cc",
          "size": 1234567890123
        },
        "classifiers": null
      },
      "natives": null
    }
  ],
  "downloads": {
    "client": {
      "path": "",
      "url": "",
      "sha1": "",
      "size": 0
    },
    "server": {
      "path": "",
      "url": "",
      "sha1": "",
      "size": 0
    }
  },
  "assetIndex": {
    "id": "",
    "url": "",
    "sha1": "",
    "size": 0,
    "totalSize": 0
  },
  "javaVersion": {
    "component": "",
    "majorVersion": 17
  },
  "inheritsFrom": "",
  "releaseTime": "2020-01-01T00:00:00+00:00"
})";

// The written form of an empty model: lists are null rather than [], and releaseTime, time,
// logging and rules are left out entirely because the source has none.
const char* kEmptyWritten = R"({
  "id": "",
  "mainClass": "",
  "assets": "",
  "type": "",
  "minecraftArguments": "",
  "arguments": {
    "game": null,
    "jvm": null
  },
  "libraries": null,
  "downloads": {
    "client": {
      "path": "",
      "url": "",
      "sha1": "",
      "size": 0
    },
    "server": {
      "path": "",
      "url": "",
      "sha1": "",
      "size": 0
    }
  },
  "assetIndex": {
    "id": "",
    "url": "",
    "sha1": "",
    "size": 0,
    "totalSize": 0
  },
  "javaVersion": {
    "component": "",
    "majorVersion": 0
  },
  "inheritsFrom": ""
})";

// Each input is decoded, encoded and compared byte for byte with the expected text. The expected
// text is then decoded again and must equal the first model, so nothing the model holds is lost in
// writing. A null document and nulls in every field must give the same text as {}.
TEST(VersionWrittenForm, ByteExact) {
  struct Case {
    const char* name;
    std::string input, written;
  } cases[] = {
      {"small detail", kSmallDetail, kSmallDetailWritten},
      {"empty object", "{}", kEmptyWritten},
      {"null document", "null", kEmptyWritten},
      {"nulls everywhere",
       R"({"id": null, "arguments": null, "libraries": null, "javaVersion": {"majorVersion": null}})", kEmptyWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<VersionDetail> d = decodeVersionDetail(c.input);
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_EQ(encodeVersionDetail(*d), c.written);
    Result<VersionDetail> again = decodeVersionDetail(c.written);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(*again, *d);
  }
}

// The first library has only classifiers, so Artifact is empty. The second keeps its 13-digit size
// as a 64-bit value, and its absent natives are null. The jvm list is marked present though empty,
// which is why it is written as [] here and as null in kEmptyWritten. Game arguments are held as
// raw JSON text, so the string --a is stored with its quotes.
TEST(VersionWrittenForm, ModelHoldsWhatWasRead) {
  Result<VersionDetail> d = decodeVersionDetail(kSmallDetail);
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(d->Libraries.size(), 2u);
  EXPECT_FALSE(d->Libraries[0].Downloads.Artifact.has_value());
  ASSERT_TRUE(d->Libraries[1].Downloads.Artifact.has_value());
  EXPECT_EQ(d->Libraries[1].Downloads.Artifact->Size, 1234567890123);
  EXPECT_TRUE(d->Libraries[1].Natives.isNull());
  EXPECT_TRUE(d->Arguments.JVM.present);
  EXPECT_TRUE(d->Arguments.JVM.empty());
  ASSERT_EQ(d->Arguments.Game.size(), 2u);
  EXPECT_EQ(d->Arguments.Game[0], "\"--a\"");
  EXPECT_EQ(json::parse(d->Arguments.Game[1])["value"], "--w");
  EXPECT_EQ(d->JavaVersion.MajorVersion, 17);
}

// Argument elements built in code are written in the same canonical form.
TEST(VersionWrittenForm, CodeBuiltArgumentsAreCanonical) {
  VersionDetail d;
  // Each element is stored JSON text. On writing, each is parsed: the quoted string becomes a
  // plain string, 2.0 becomes 2, object keys are sorted, and text that is not JSON is written as
  // null.
  d.Arguments.Game = {"\"--x\"", R"({"value":"v","rules":[],"n":2.0})", "not json"};
  ojson written = ojson::parse(encodeVersionDetail(d));
  EXPECT_EQ(written["arguments"]["game"].dump(), R"(["--x",{"n":2,"rules":[],"value":"v"},null])");
}

// Walks `schema` over a source document and its written form: the written
// form has exactly the schema's keys in the schema's (the model's) order, and each value is the
// source's, or the empty value where the source has none.
//   "s" text, "i" integer, "raw" any JSON value (argument elements),
//   "keep" any JSON value, present in the written form exactly when in the source,
//   {"$list": S}, {"$map": S}, {"$opt": S} (null when absent), object: fields.
void expectProjection(const ojson& schema, const json* src, const ojson& out, const std::string& path) {
  // A null pointer and a JSON null both count as absent.
  bool has = src && !src->is_null();
  if (schema.is_string()) {
    std::string kind = schema;
    if (kind == "s") {
      // "s" and "i" expect the source value, or "" and 0 when absent; get<> would throw on a
      // source value of the wrong type.
      EXPECT_EQ(out, has ? ojson(src->get<std::string>()) : ojson("")) << path;
    } else if (kind == "keep") {
      // "keep" is reached only when the source has the key, since the object branch skips it
      // otherwise. src is an unordered json whose dump has sorted keys, so the written value must
      // match with keys sorted and numbers in the library's form.
      EXPECT_EQ(out.dump(), ojson::parse(src->dump()).dump()) << path;
    } else if (kind == "i") {
      EXPECT_EQ(out, has ? ojson(src->get<int64_t>()) : ojson(0)) << path;
    } else {
      // "raw" is compared as text in the same way, and an absent source must be written as null.
      EXPECT_EQ(out.dump(), has ? ojson::parse(src->dump()).dump() : "null") << path;
    }
    return;
  }
  if (schema.contains("$list") || schema.contains("$map") || schema.contains("$opt")) {
    // For lists, maps and optionals an absent source must be written as null, not as an empty
    // container.
    if (!has) {
      EXPECT_TRUE(out.is_null()) << path;
      return;
    }
    // "$opt" has no container of its own: once the source is present, it is checked as its inner
    // schema.
    if (schema.contains("$opt")) return expectProjection(schema["$opt"], src, out, path);
    const ojson& elem = schema.contains("$list") ? schema["$list"] : schema["$map"];
    // With equal sizes, requiring every source key in out means the map key sets are the same.
    ASSERT_EQ(out.size(), src->size()) << path;
    if (schema.contains("$list")) {
      for (size_t i = 0; i < src->size(); ++i)
        expectProjection(elem, &(*src)[i], out[i], path + "[" + std::to_string(i) + "]");
    } else {
      for (const auto& [k, v] : src->items()) {
        ASSERT_TRUE(out.contains(k)) << path << "." << k;
        expectProjection(elem, &v, out[k], path + "." + k);
      }
    }
    return;
  }
  ASSERT_TRUE(out.is_object()) << path;
  std::vector<std::string> keys, want;
  for (const auto& [k, v] : out.items()) keys.push_back(k);
  for (const auto& [k, v] : schema.items()) {
    // Object nodes must have exactly the schema's keys in schema order; "keep" keys count only
    // when the source object has them.
    if (v != "keep" || (has && src->is_object() && src->contains(k))) want.push_back(k);
  }
  EXPECT_EQ(keys, want) << path;
  for (const auto& [k, sub] : schema.items()) {
    // A child is absent when the source is absent, not an object, or lacks the key; the other
    // fields then recurse to check the empty value.
    const json* child = has && src->is_object() && src->contains(k) ? &src->at(k) : nullptr;
    if (sub == "keep" && !child) continue;
    expectProjection(sub, child, out[k], path + "." + k);
  }
}

// Mirrors the model's field order. The statics are built once and reused. artifact is shared by
// library artifacts, classifiers and the client and server downloads. logging, releaseTime and
// time are "keep", passed through only when the source has them.
const ojson& detailSchema() {
  static const ojson artifact = {{"path", "s"}, {"url", "s"}, {"sha1", "s"}, {"size", "i"}};
  static const ojson schema = {
      {"id", "s"},
      {"mainClass", "s"},
      {"assets", "s"},
      {"type", "s"},
      {"minecraftArguments", "s"},
      {"arguments", {{"game", {{"$list", "raw"}}}, {"jvm", {{"$list", "raw"}}}}},
      {"libraries",
       {{"$list",
         {{"name", "s"},
          {"url", "s"},
          {"downloads", {{"artifact", {{"$opt", artifact}}}, {"classifiers", {{"$map", artifact}}}}},
          {"natives", {{"$map", "s"}}},
          {"rules", "keep"}}}}},
      {"downloads", {{"client", artifact}, {"server", artifact}}},
      {"assetIndex", {{"id", "s"}, {"url", "s"}, {"sha1", "s"}, {"size", "i"}, {"totalSize", "i"}}},
      {"javaVersion", {{"component", "s"}, {"majorVersion", "i"}}},
      {"inheritsFrom", "s"},
      {"logging", "keep"},
      {"releaseTime", "keep"},
      {"time", "keep"},
  };
  return schema;
}

std::vector<std::string> fixtureVersions() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(test::testData("mojang/versions")))
    files.push_back(e.path().string());
  // Sorted so the test order does not depend on directory listing order.
  std::sort(files.begin(), files.end());
  return files;
}

// For each fixture file, decode from disk, check that the main parts were filled, then require
// decode(encode(d)) == d and that encoding again gives the same text, so the written form is
// stable after one pass. Last, the projection compares the written text with the original source.
TEST(VersionWrittenForm, EveryRealVersionRoundTrips) {
  std::vector<std::string> files = fixtureVersions();
  ASSERT_EQ(files.size(), 10u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::string text = test::slurp(file);
    Result<VersionDetail> d = FetchVersionDetailFromFile(file);
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_FALSE(d->ID.empty());
    EXPECT_FALSE(d->Libraries.empty());
    EXPECT_NE(d->JavaVersion.MajorVersion + d->AssetIndex.Size, 0);

    std::string written = encodeVersionDetail(*d);
    Result<VersionDetail> again = decodeVersionDetail(written);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(*again, *d);
    EXPECT_EQ(encodeVersionDetail(*again), written);

    json src = json::parse(text);
    ojson out = ojson::parse(written);
    expectProjection(detailSchema(), &src, out, "");
    // Every real document carries its dates; the projection checks they are kept.
    EXPECT_TRUE(out.contains("releaseTime") && out.contains("time"));
  }
}

// The documents another launcher reads beside ours keep what tells systems apart.
TEST(VersionWrittenForm, RulesAndLoggingOfARealVersionAreKept) {
  // Each written rules array must equal its source after both are reparsed as unordered json, so
  // key order does not matter here. This fixture must have exactly 30 libraries with rules, and
  // logging and both dates must come through unchanged.
  Result<VersionDetail> d = FetchVersionDetailFromFile(test::testData("mojang/versions/1.16.5.json"));
  ASSERT_TRUE(d.ok());
  ojson out = ojson::parse(encodeVersionDetail(*d));
  json src = json::parse(test::slurp(test::testData("mojang/versions/1.16.5.json")));
  int withRules = 0;
  for (size_t i = 0; i < src["libraries"].size(); ++i) {
    if (!src["libraries"][i].contains("rules")) continue;
    ++withRules;
    EXPECT_EQ(json::parse(out["libraries"][i]["rules"].dump()), src["libraries"][i]["rules"]) << i;
  }
  EXPECT_EQ(withRules, 30);
  EXPECT_EQ(json::parse(out["logging"].dump()), src["logging"]);
  EXPECT_EQ(out["releaseTime"], src["releaseTime"].get<std::string>());
  EXPECT_EQ(out["time"], src["time"].get<std::string>());
}

TEST(CheckFileNameID, RefusesWhatCouldLeaveItsDirectory) {
  for (const char* good : {"1.20.1", "rd-132211", "1.14.2 Pre-Release 1", "pre-1.6", "client-1.12.xml", "26.2"})
    EXPECT_TRUE(checkFileNameID(good).ok()) << good;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "/etc", "C:x", "x..", "a\tb", "a\nb"})
    EXPECT_FALSE(checkFileNameID(bad).ok()) << bad;
}

TEST(VersionManifestDecode, RealManifestKeepsItsFullListInOrder) {
  std::string text = test::slurp(test::testData("mojang/version_manifest_v2.json"));
  Result<VersionManifest> m = decodeVersionManifest(text);
  ASSERT_TRUE(m.ok()) << m.error().message();
  json src = json::parse(text);
  ASSERT_GT(src["versions"].size(), 800u);
  // The manifest must keep every entry in source order with id, type, url, releaseTime and sha1;
  // the last entry is compared on its own as a check against re-sorting.
  ASSERT_EQ(m->Versions.size(), src["versions"].size());
  for (size_t i = 0; i < m->Versions.size(); ++i) {
    const json& e = src["versions"][i];
    EXPECT_EQ(m->Versions[i], (VersionEntry{e["id"], e["type"], e["url"], e["releaseTime"], e["sha1"]})) << i;
  }
  EXPECT_EQ(m->Latest.at("release"), src["latest"]["release"]);
  EXPECT_EQ(m->Versions.back().ID, "rd-132211");
}

// Outside input of every wrong shape is a clear error naming the key, never a crash.
TEST(VersionDecode, MalformedInputsAreErrors) {
  // 200 levels of nested arrays inside a read argument list must be refused for depth, while
  // 100000 levels under an unknown key (below) are accepted, so the depth limit applies to fields
  // the model reads, not to ignored ones.
  std::string deep = R"({"arguments":{"game":[)" + std::string(200, '[') + std::string(200, ']') + "]}}";
  struct Case {
    std::string input, mention;  // mention: "" when the input must decode
  } cases[] = {
      {"", "parse error"},
      {"{", "parse error"},
      {"{\"id\": \"\xff\"}", "parse error"},
      {"[]", "(顶层)"},
      {"\"text\"", "(顶层)"},
      {R"({"id": 5})", "id"},
      {R"({"mainClass": ["a"]})", "mainClass"},
      {R"({"arguments": []})", "arguments"},
      {R"({"arguments": {"game": "--demo"}})", "arguments.game"},
      {R"({"libraries": {}})", "libraries"},
      {R"({"libraries": [5]})", "libraries[0]"},
      {R"({"libraries": [{}, {"name": 1}]})", "libraries[1].name"},
      {R"({"libraries": [{"downloads": []}]})", "libraries[0].downloads"},
      {R"({"libraries": [{"downloads": {"artifact": "x"}}]})", "libraries[0].downloads.artifact"},
      {R"({"libraries": [{"downloads": {"artifact": {"size": "12"}}}]})", "libraries[0].downloads.artifact.size"},
      {R"({"libraries": [{"downloads": {"artifact": {"size": 1.5}}}]})", "libraries[0].downloads.artifact.size"},
      {R"({"libraries": [{"downloads": {"artifact": {"size": 18446744073709551615}}}]})", "artifact.size"},
      {R"({"libraries": [{"downloads": {"classifiers": {"natives-linux": 1}}}]})", "classifiers.natives-linux"},
      {R"({"libraries": [{"natives": {"linux": true}}]})", "libraries[0].natives.linux"},
      {R"({"downloads": {"client": {"url": 7}}})", "downloads.client.url"},
      {R"({"assetIndex": {"totalSize": 1e300}})", "assetIndex.totalSize"},
      {R"({"javaVersion": {"majorVersion": 99999999999}})", "javaVersion.majorVersion"},
      {R"({"javaVersion": {"majorVersion": "17"}})", "javaVersion.majorVersion"},
      {deep, "嵌套过深"},
      // Accepted: nulls read as absent, unknown keys of any shape are ignored.
      {R"({"libraries": [null, {"natives": {"linux": null}}], "downloads": {"client": null}})", ""},
      {R"({"extra": )" + std::string(100000, '[') + std::string(100000, ']') + "}", ""},
      {R"({"javaVersion": {"majorVersion": -1}, "assetIndex": {"size": -9223372036854775808}})", ""},
  };
  // Integer checks: 2^64-1 does not fit a signed 64-bit size and 99999999999 does not fit
  // majorVersion, so both fail, while -1 and the lowest 64-bit value are accepted. Errors must
  // name the key path, including array indexes such as libraries[1].name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 120));
    Result<VersionDetail> d = decodeVersionDetail(c.input);
    if (c.mention.empty()) {
      EXPECT_TRUE(d.ok()) << d.error().message();
      continue;
    }
    ASSERT_FALSE(d.ok());
    EXPECT_NE(d.error().message().find(c.mention), std::string::npos) << d.error().message();
  }
}

TEST(VersionManifestDecode, MalformedManifestsAreErrors) {
  struct Case {
    std::string input, mention;
  } cases[] = {
      {R"({"versions": {}})", "versions"},       {R"({"versions": [{"id": 1}]})", "versions[0].id"},
      {R"({"versions": ["x"]})", "versions[0]"}, {R"({"latest": {"release": 1}})", "latest.release"},
      {R"({"latest": []})", "latest"},
  };
  // Manifest errors also name the key path, such as versions[0].id.
  for (const Case& c : cases) {
    Result<VersionManifest> m = decodeVersionManifest(c.input);
    ASSERT_FALSE(m.ok()) << c.input;
    EXPECT_NE(m.error().message().find(c.mention), std::string::npos) << m.error().message();
  }
  // An entry with an unknown key and missing fields still decodes, with the missing ones left as
  // empty strings.
  Result<VersionManifest> extra = decodeVersionManifest(R"({"versions": [{"id": "a", "sha1": "x", "n": 1}]})");
  ASSERT_TRUE(extra.ok());
  EXPECT_EQ(extra->Versions[0], (VersionEntry{"a", "", "", "", "x"}));
}

TEST(VersionFetch, MissingFileIsAnError) {
  test::TempDir dir;
  // A missing file must fail, not give an empty detail.
  EXPECT_FALSE(FetchVersionDetailFromFile(dir / "none.json").ok());
}

}  // namespace
}  // namespace jev
