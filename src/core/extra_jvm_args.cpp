/*
 * Splits the text in a single pass: runs of quoted or escaped characters join into one word until
 * a blank ends it, and every word is then checked by checkArg. The check is told whether the word
 * before it is one of the kTakesValue options, so an option's value is judged apart from the
 * options themselves.
 */
#include "core/extra_jvm_args.h"

#include <array>

#include "base/text.h"

namespace jev {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// JVM options whose value is the next argument.
constexpr std::array kTakesValue = {
    "--module-path", "-p",          "--upgrade-module-path", "--add-modules",   "--add-opens",
    "--add-exports", "--add-reads", "--patch-module",        "--limit-modules", "--enable-native-access"};

bool takesValue(const std::string& a) {
  for (const char* o : kTakesValue)
    if (a == o) return true;
  return false;
}

// A value that follows an option from kTakesValue is accepted whatever it is. In "--add-modules
// ALL-SYSTEM", for example, ALL-SYSTEM passes even though it has no leading dash.
Status checkArg(const std::string& a, bool valueOfPrevious) {
  if (valueOfPrevious) return {};
  for (const char* exact : {"-cp", "-classpath", "--class-path", "-jar", "-m", "--module"}) {
    if (a == exact) return Error("JVM 参数不能包含 " + a + "：类路径和主类由启动器设置");
  }
  for (const char* prefix : {"--class-path=", "--module="}) {
    if (startsWith(a, prefix)) return Error("JVM 参数不能包含 " + a + "：类路径和主类由启动器设置");
  }
  if (a == "-Djava.library.path" || startsWith(a, "-Djava.library.path="))
    return Error("JVM 参数不能包含 -Djava.library.path：本地库目录由启动器设置");
  if (!startsWith(a, "-"))
    return Error("JVM 参数不能包含 “" + a + "”：每个参数须以 - 开头，主类和游戏参数由启动器设置");
  return {};
}

}  // namespace

Result<std::vector<std::string>> splitExtraJVMArgs(std::string_view text) {
  if (text.size() > kMaxExtraJVMArgsText) return Error("JVM 参数过长");
  std::vector<std::string> out;
  std::string cur;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isBlank(c)) {
      if (inWord) out.push_back(std::move(cur));
      cur.clear();
      inWord = false;
      continue;
    }
    // This is set before a quote is looked at, so '' or "" still ends as an empty argument when a
    // blank follows it.
    inWord = true;
    // The quoted run is appended to the current word, and the word goes on after the closing
    // quote: -Dx="a b"c becomes -Dx=a bc.
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != c; ++j) {
        // Only \" drops its backslash. Any other backslash inside double quotes is kept, so
        // "C:\dir" stays C:\dir.
        if (c == '"' && text[j] == '\\' && j + 1 < text.size() && text[j + 1] == '"') ++j;
        cur += text[j];
      }
      if (j >= text.size()) return Error("JVM 参数中的引号没有闭合");
      i = j;
    } else if (c == '\\' && i + 1 < text.size() &&
               (text[i + 1] == '"' || text[i + 1] == '\'' || isBlank(text[i + 1]))) {
      cur += text[++i];
    } else {
      cur += c;
    }
  }
  if (inWord) out.push_back(std::move(cur));
  // The checks run only after the whole text is split, because the value rule needs to know which
  // word came before.
  for (size_t i = 0; i < out.size(); ++i) {
    if (Status ok = checkArg(out[i], i > 0 && takesValue(out[i - 1])); !ok) return ok.error();
  }
  return out;
}

}  // namespace jev
