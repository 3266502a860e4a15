/*
 * Reads, merges and writes each game directory's record of verified files. readVerifiedFiles
 * accepts a record only when its header, machine line and closing checksum all match, then parses
 * one entry per line. VerifiedFiles caches, under mu_, each game directory's on-disk entries
 * beside those noted by this call. save moves the noted entries into onDisk and hands them to
 * writeRecord, which claims the temporary file, rereads the record, merges, trims and commits.
 */
#include "core/verified_files.h"

#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fs.h"
#include "core/hash.h"
#include "core/part_file.h"
#include "platform/system.h"

namespace jev {
namespace {

constexpr std::string_view kHeader = "jev-verified-files 1\n";
constexpr std::string_view kEnd = "end ";
// Record files larger than this are not read at all and count as empty.
constexpr int64_t kMaxRecordBytes = 64 * 1024 * 1024;

// Ties the record to this machine: a record written elsewhere fails the header check in
// readVerifiedFiles.
std::string machineLine() { return "machine " + platform::machineID() + "\n"; }

std::string sha1Of(std::string_view text) {
  Sha1 h;
  h.update(text.data(), text.size());
  return h.hex();
}

bool toInt(std::string_view s, int64_t& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole view must be the number: "12x" and "" fail, as does a value that overflows int64_t.
  return ec == std::errc() && end == s.data() + s.size();
}

// Splits off the text before the next space.
std::string_view field(std::string_view& line) {
  size_t sp = line.find(' ');
  // With no space left, returns an empty view and leaves line unchanged, so every later field is
  // empty too and parseEntry rejects the line.
  if (sp == std::string_view::npos) return {};
  std::string_view f = line.substr(0, sp);
  line.remove_prefix(sp + 1);
  return f;
}

// One line "<sha1> <size> <modified> <id> <path>"; false when malformed.
bool parseEntry(std::string_view line, std::string& path, VerifiedFiles::Entry& e) {
  std::string_view sha1 = field(line), size = field(line), modified = field(line), id = field(line);
  // The path is the rest of the line, so it may hold spaces. Only the sha1 (exactly 40 hex
  // digits), the id and the path are checked for content here; size and modified must parse as
  // integers.
  if (sha1.size() != 40 || !isSha1Hex(sha1) || id.empty() || line.empty()) return false;
  if (!toInt(size, e.stamp.size) || !toInt(modified, e.stamp.modified)) return false;
  e.sha1 = sha1;
  e.stamp.id = id;
  path = line;
  return true;
}

std::string encode(const VerifiedFiles::Entries& entries) {
  std::string text(kHeader);
  text += machineLine();
  for (const auto& [path, e] : entries) {
    text += e.sha1 + " " + std::to_string(e.stamp.size) + " " + std::to_string(e.stamp.modified) + " " + e.stamp.id +
            " " + path + "\n";
  }
  // The checksum covers every byte before the closing line, header and machine line included.
  text += std::string(kEnd) + sha1Of(text) + "\n";
  return text;
}

// Keeps every entry of `keep` and as many others as fit under the bound.
void trim(VerifiedFiles::Entries& all, const VerifiedFiles::Entries& keep) {
  // The first pass drops entries that are not kept, in key order, until the bound is met. If the
  // kept entries alone still exceed it, the loop below drops the largest keys, kept or not.
  for (auto it = all.begin(); all.size() > kMaxVerifiedFiles && it != all.end();) {
    it = keep.count(it->first) ? std::next(it) : all.erase(it);
  }
  while (all.size() > kMaxVerifiedFiles) all.erase(std::prev(all.end()));
}

// Writes `noted` into the record of `dir`, merged with what is there now.
Status writeRecord(const std::string& dir, const VerifiedFiles::Entries& noted) {
  std::string path = joinPath(dir, kVerifiedFilesName);
  // Writers take turns here; the record itself is only ever replaced whole.
  auto part = PartFile::claim(path);
  if (!part) return part.error();
  // Rereads while holding the claim, so entries another process wrote since our first read are
  // merged in rather than lost. Noted entries win when a path appears in both.
  VerifiedFiles::Entries all = readVerifiedFiles(dir);
  for (const auto& [p, e] : noted) all[p] = e;
  trim(all, noted);
  std::string text = encode(all);
  // The temporary file is committed only after the whole text was written to it.
  if (Status s = part->file().writeAllAt(text.data(), text.size(), 0); !s) return s;
  return part->commit();
}

}  // namespace

VerifiedFiles::Entries readVerifiedFiles(const std::string& dir) {
  std::string path = joinPath(dir, kVerifiedFilesName);
  auto stamp = platform::fileStamp(path);
  // A missing, oversized or unreadable file gives an empty record.
  if (!stamp || stamp->size > kMaxRecordBytes) return {};
  auto read = readFile(path);
  if (!read) return {};
  std::string_view text = *read;
  std::string machine = machineLine();
  if (text.substr(0, kHeader.size()) != kHeader || text.substr(kHeader.size(), machine.size()) != machine) return {};
  // The closing line checks everything before it.
  if (text.size() < kEnd.size() + 41 || text.back() != '\n') return {};
  // The search starts at size-2 to skip the final newline and find the one before the closing
  // line. If there is none, npos+1 is 0, the closing line is the whole text and fails the check
  // below.
  size_t endLine = text.rfind('\n', text.size() - 2) + 1;
  std::string_view body = text.substr(0, endLine), closing = text.substr(endLine);
  if (closing.substr(0, kEnd.size()) != kEnd || closing.substr(kEnd.size(), 40) != sha1Of(body)) return {};

  VerifiedFiles::Entries entries;
  // The body ends in a newline, so every find below succeeds and each line loses its newline.
  std::string_view lines = body.substr(kHeader.size() + machine.size());
  while (!lines.empty()) {
    size_t nl = lines.find('\n');
    std::string_view line = lines.substr(0, nl);
    lines.remove_prefix(nl + 1);
    std::string p;
    VerifiedFiles::Entry e;
    // One malformed line discards the whole record.
    if (!parseEntry(line, p, e)) return {};
    entries[p] = std::move(e);
  }
  return entries;
}

std::pair<std::string, std::string> VerifiedFiles::locate(const std::string& path) {
  std::string file = absolutePath(path);
  std::vector<std::string> visited;
  std::string game;
  // Walks up from the file's directory, stopping at a cached answer, at a directory holding both
  // "versions" and "libraries", or when dirName yields d itself or ".".
  for (std::string d = dirName(file);;) {
    if (auto it = gameDirOf_.find(d); it != gameDirOf_.end()) {
      game = it->second;
      break;
    }
    visited.push_back(d);
    if (platform::isDirectory(joinPath(d, "versions")) && platform::isDirectory(joinPath(d, "libraries"))) {
      game = d;
      break;
    }
    std::string up = dirName(d);
    if (up == d || up == ".") break;
    d = std::move(up);
  }
  // Caches the answer for every directory passed, "" when none was found, so later files under the
  // same directories skip the filesystem checks.
  for (const auto& d : visited) gameDirOf_[d] = game;
  if (game.empty()) return {};
  std::string prefix = game.back() == '/' ? game : game + "/";
  // A file that is not below the game directory's prefix has no record.
  if (file.compare(0, prefix.size(), prefix) != 0) return {};
  return {game, file.substr(prefix.size())};
}

VerifiedFiles::Root& VerifiedFiles::root(const std::string& dir) {
  auto it = roots_.find(dir);
  // The record is read from disk once, at first use; later calls reuse it even if the file changes
  // meanwhile.
  if (it == roots_.end()) it = roots_.emplace(dir, Root{readVerifiedFiles(dir), {}}).first;
  return it->second;
}

bool VerifiedFiles::known(const std::string& path, const std::string& sha1) {
  auto now = platform::fileStamp(path);
  if (!now) return false;
  std::lock_guard lock(mu_);
  auto [game, rel] = locate(path);
  if (game.empty()) return false;
  Root& r = root(game);
  // Entries noted by this call are looked up first, and the first match decides, even when its
  // SHA-1 or stamp disagrees.
  const Entries* sources[] = {&r.noted, &r.onDisk};
  for (const Entries* entries : sources) {
    if (auto it = entries->find(rel); it != entries->end()) return it->second.sha1 == sha1 && it->second.stamp == *now;
  }
  return false;
}

void VerifiedFiles::note(const std::string& path, const platform::FileStamp& stamp, const std::string& sha1) {
  std::lock_guard lock(mu_);
  auto [game, rel] = locate(path);
  // A name that would break its line is not recorded: that file is read every time.
  if (game.empty() || rel.find_first_of("\r\n") != std::string::npos) return;
  root(game).noted[rel] = Entry{sha1, stamp};
}

Status VerifiedFiles::save() {
  // Noted entries are copied into onDisk so known() still finds them after noted is emptied. The
  // records are written only after the lock is released.
  std::map<std::string, Entries> pending;
  {
    std::lock_guard lock(mu_);
    for (auto& [dir, r] : roots_) {
      if (r.noted.empty()) continue;
      for (const auto& [p, e] : r.noted) r.onDisk[p] = e;
      pending[dir] = std::exchange(r.noted, {});
    }
  }
  Status first;
  for (const auto& [dir, noted] : pending) {
    Status s = writeRecord(dir, noted);
    // Every record is still attempted; only the first failure is returned, wrapped with its
    // directory.
    if (!s && first) first = Error::wrap("写入已校验文件记录失败 " + dir, s.error());
  }
  return first;
}

}  // namespace jev
