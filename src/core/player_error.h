// A failure in the player's words: what happened and what to do, one Chinese
// sentence, with the technical text kept apart for the page's 详情 fold and
// the log.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace jev {

struct PlayerError {
  std::string message;  // what happened and what to do
  std::string detail;   // the error's own text, cleaned (cleanDetail)
  bool retry = false;   // whether the same job again may pass: a network, server or time-out failure
};

// The player's sentence for `e`, from the code its chain carries (the
// innermost one), else from its kind; an error of neither is told in its own
// (already Chinese) words, cleaned.
PlayerError playerError(const Error& e);

// An error's text as the 详情 fold shows it: a web page's markup is cut off
// (the status line before it stays), and a part that the next one repeats
// ("下载失败: 下载失败 x") is said once.
std::string cleanDetail(std::string_view text);

}  // namespace jev
