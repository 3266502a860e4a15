// Native to page: one function per event the launcher pushes, in the order of
// the page's handler table (src/ui/page/scripts/handlers.js), so the two
// halves read side by side. Each calls the page's handler onX, if the page has one, through
// pushJS: any thread, in call order, nothing while no host is set.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ui/job_events.h"

namespace jev {

// onLog(line): every log line of the launcher; also logged as "[JEV] line".
void uiLog(std::string_view line);
// onStatus(text): the status line of a running job.
void uiStatus(std::string_view text);
// onProgress(pct, name) for the one job running; onProgress(pct, name, job) for a named one.
void uiProgress(int pct, std::string_view name);
void uiJobProgress(const std::string& job, int pct, std::string_view name);
// onDone(): every job ended; onDone(job): that job ended.
void uiDone();
void uiJobDone(const std::string& job);
// onOutcome({job, kind, version, ok, message}): how a job ended, just before its onDone.
void uiOutcome(const JobOutcome& o);
// onGameStarted(run): the game process runs.
void uiGameStarted(const nlohmann::ordered_json& run);
// onGameExit(run with code, seconds, crashed, lines): the watched game process ended.
void uiGameExit(const nlohmann::ordered_json& exit);
// onGameOutput(job, lines): lines the game of that launch printed, made safe, oldest first.
void uiGameOutput(const std::string& job, const std::vector<std::string>& lines);
// onVersions(items): the version manifest's entries; onVersionsError(message).
void uiVersions(const nlohmann::ordered_json& items);
void uiVersionsError(std::string_view message);
// onSearchResults(result): a Modrinth or CurseForge search; onSearchError(message).
void uiSearchResults(const nlohmann::ordered_json& result);
void uiSearchError(std::string_view message);
// onResourceVersions(list): a project's files; onResourceVersionsError(message).
void uiResourceVersions(const nlohmann::ordered_json& list);
void uiResourceVersionsError(std::string_view message);
// onDeviceCode({code, url}): the code and address a Microsoft sign-in shows.
void uiDeviceCode(const std::string& code, const std::string& url);
// onLoginDone({error, playerName, success}): a Microsoft sign-in ended.
void uiLoginDone(bool success, const std::string& playerName, const std::string& error);
// onSignInExpired(message): a launch found the sign-in ended and could not renew it.
void uiSignInExpired(std::string_view message);
// onModUpdates(job, updates): a goCheckModUpdates ended with the mods that have
// a newer compatible file ([{file, version, filename, ...}]), or {"error": message}.
void uiModUpdates(const std::string& job, const nlohmann::ordered_json& updates);
// onAccountChanged(account): the active account, {id, type, name, uuid, active, expiresAt} without tokens, or null.
void uiAccountChanged(const nlohmann::ordered_json& account);

// The answers to goTranslateModrinth: onTranslateResult(id, result),
// onTranslateError(id, message).
void uiTranslateResult(const std::string& projectID, const nlohmann::ordered_json& result);
void uiTranslateError(const std::string& projectID, std::string_view message);

}  // namespace jev
