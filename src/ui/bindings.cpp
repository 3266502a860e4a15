/*
 * Builds the table that maps each name the page may call to its parameter types and a handler,
 * then gives every entry to the host. An entry either returns its answer at once through its fn,
 * or leaves fn null and answers later through a reply function, possibly from another thread. A
 * std::nullopt answer reaches the page as null. Handlers read their arguments by position with
 * textArg, intArg and optTextArg, matching the listed types.
 */
#include "ui/bindings.h"

#include <thread>

#include "ui/community_calls.h"
#include "ui/diagnosis_calls.h"
#include "ui/account_calls.h"
#include "ui/content_calls.h"
#include "ui/host/host.h"
#include "ui/job_cancel.h"
#include "ui/log_calls.h"
#include "ui/modpack_calls.h"
#include "ui/start_calls.h"
#include "ui/settings_calls.h"
#include "ui/version_calls.h"
#include "ui/version_settings_calls.h"
#include "ui/window_calls.h"

namespace jev {
namespace {

using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

// Shared by both searches: four texts, then two integers, which goSearchModrinth and
// goSearchCurseForge read at positions 4 and 5.
const std::vector<ParamType> kSearchParams = {ParamType::Text, ParamType::Text,    ParamType::Text,
                                              ParamType::Text, ParamType::Integer, ParamType::Integer};

// The handler of a function without a result (null in the page).
template <class F>
auto noResult(F f) {
  // Fits a void action to the Reply-returning handler shape; the callable is copied into the
  // lambda, and the page gets null.
  return [f](const Args& a) -> Reply {
    f(a);
    return std::nullopt;
  };
}

}  // namespace

std::vector<Binding> boundFunctions(Host& host) {
  // Lambdas capture this address, not the reference, so each one copies a pointer that is valid
  // only while `host` lives. BrowserHost keeps the bindings it is given inside its own state, so
  // there they are destroyed with the host they point to.
  Host* h = &host;
  return {
      {"goFetchVersions", {}, [](const Args&) -> Reply { return goFetchVersions(); }},
      {"goListInstalledVersions", {}, [](const Args&) -> Reply { return goListInstalledVersions(); }},
      {"goStartGame", {ParamType::Text}, [](const Args& a) -> Reply { return goStartGame(textArg(a, 0)); }},
      {"goClose", {}, noResult([h](const Args&) { goClose(*h); })},
      {"goMinimize", {}, noResult([h](const Args&) { goMinimize(*h); })},
      {"goMaximize", {}, noResult([h](const Args&) { goMaximize(*h); })},
      {"goStartDrag", {}, noResult([h](const Args&) { goStartDrag(*h); })},
      {"goStartResize", {ParamType::Integer}, noResult([h](const Args& a) { goStartResize(*h, intArg(a, 0)); })},
      {"goOpenURL", {ParamType::Text}, noResult([](const Args& a) { goOpenURL(textArg(a, 0)); })},
      {"goOpenFolder", {ParamType::Text}, noResult([](const Args& a) { goOpenFolder(textArg(a, 0)); })},
      {"goLoadSettings", {}, [](const Args&) -> Reply { return goLoadSettings(); }},
      {"goSaveSettings", {ParamType::Text}, [](const Args& a) -> Reply { return goSaveSettings(textArg(a, 0)); }},
      {"goClearCache", {}, [](const Args&) -> Reply { return goClearCache(); }},
      {"goMicrosoftLogin", {}, [](const Args&) -> Reply { return goMicrosoftLogin(); }},
      {"goMicrosoftLogout", {}, [](const Args&) -> Reply { return goMicrosoftLogout(); }},
      {"goGetAccountInfo", {}, [](const Args&) -> Reply { return goGetAccountInfo(); }},
      {"goSetOfflineAccount",
       {ParamType::Text},
       [](const Args& a) -> Reply { return goSetOfflineAccount(textArg(a, 0)); }},
      {"goListAccounts", {}, [](const Args&) -> Reply { return goListAccounts(); }},
      {"goSwitchAccount", {ParamType::Text}, [](const Args& a) -> Reply { return goSwitchAccount(textArg(a, 0)); }},
      {"goRemoveAccount", {ParamType::Text}, [](const Args& a) -> Reply { return goRemoveAccount(textArg(a, 0)); }},
      {"goGetVersionSettings",
       {ParamType::Text},
       [](const Args& a) -> Reply { return goGetVersionSettings(textArg(a, 0)); }},
      {"goSaveVersionSettings",
       {ParamType::Text, ParamType::Text},
       [](const Args& a) -> Reply { return goSaveVersionSettings(textArg(a, 0), textArg(a, 1)); }},
      {"goListJavas",
       {},
       nullptr,
       0,
       [](const Args&, ReplyFn reply) { goListJavas([reply](std::string r) { reply(r); }); }},
      {"goUploadSkin",
       {ParamType::Text, ParamType::Text},
       nullptr,
       0,
       [](const Args& a, ReplyFn reply) {
         // The reply's string is passed on as a present value, so this deferred call never answers
         // null.
         goUploadSkin(textArg(a, 0), textArg(a, 1), [reply](std::string r) { reply(r); });
       }},
      {"goSearchModrinth", kSearchParams,
       [](const Args& a) -> Reply {
         // Positions 4 and 5 are the two Integer slots of kSearchParams; positions 0 to 3 are
         // text.
         return goSearchModrinth(textArg(a, 0), textArg(a, 1), textArg(a, 2), textArg(a, 3), intArg(a, 4),
                                 intArg(a, 5));
       }},
      {"goSearchCurseForge", kSearchParams,
       [](const Args& a) -> Reply {
         // Same argument layout as the Modrinth search above.
         return goSearchCurseForge(textArg(a, 0), textArg(a, 1), textArg(a, 2), textArg(a, 3), intArg(a, 4),
                                   intArg(a, 5));
       }},
      {"goGetResourceVersions",
       {ParamType::Text},
       [](const Args& a) -> Reply { return goGetResourceVersions(textArg(a, 0)); }},
      {"goTranslateModrinth",
       {ParamType::Text},
       [](const Args& a) -> Reply { return goTranslateModrinth(textArg(a, 0)); }},
      {"goGetModrinthVersions",
       {ParamType::Text},
       [](const Args& a) -> Reply { return goGetModrinthVersions(textArg(a, 0)); }},
      // fileURL, fileName, resType; then, optional: the file's SHA-1, the target version, the job id and,
      // for a data pack, the world's folder, and for a mod the JSON list of its required dependencies
      {"goDownloadResource", std::vector<ParamType>(8, ParamType::Text),
       [](const Args& a) -> Reply {
         // Positions 0 to 2 use textArg; positions 3 to 7 use optTextArg, so the page may leave
         // out any of the trailing parameters.
         return goDownloadResource(textArg(a, 0), textArg(a, 1), textArg(a, 2), optTextArg(a, 3), optTextArg(a, 4),
                                   optTextArg(a, 5), optTextArg(a, 6), optTextArg(a, 7));
       },
       5},
      {"goOpenLogFolder", {}, noResult([](const Args&) { goOpenLogFolder(); })},
      {"goDeleteVersion", {ParamType::Text}, [](const Args& a) -> Reply { return goDeleteVersion(textArg(a, 0)); }},
      {"goOpenVersionFolder",
       {ParamType::Text},
       [](const Args& a) -> Reply { return goOpenVersionFolder(textArg(a, 0)); }},
      // Reads and hashes the mods: off the UI thread.
      {"goExportDiagnostics",
       {ParamType::Text},
       nullptr,
       0,
       [](const Args& a, ReplyFn reply) {
         // Copied out before the thread starts, because `a` is only borrowed for the duration of
         // this handler call.
         std::string id = textArg(a, 0);
         // Detached: the handler returns at once and the reply comes from this thread. runApp ends
         // the process with _Exit and never joins it.
         std::thread([id, reply] {
           // An exception escaping a detached thread would call std::terminate; catching it here
           // also makes sure the page still gets an error object.
           try {
             reply(goExportDiagnostics(id));
           } catch (const std::exception& e) {
             reply(errorJSON(std::string("导出诊断信息失败: 内部错误: ") + e.what()));
           }
         }).detach();
       }},
      {"goListContent",
       {ParamType::Text},
       nullptr,
       0,
       [](const Args& a, ReplyFn reply) { goListContent(textArg(a, 0), [reply](std::string r) { reply(r); }); }},
      // versionID, file, enabled (1 or 0)
      {"goSetModEnabled",
       {ParamType::Text, ParamType::Text, ParamType::Integer},
       [](const Args& a) -> Reply { return goSetModEnabled(textArg(a, 0), textArg(a, 1), intArg(a, 2) != 0); }},
      {"goCheckModUpdates", {ParamType::Text}, [](const Args& a) -> Reply { return goCheckModUpdates(textArg(a, 0)); }},
      {"goUpdateMods", {ParamType::Text}, [](const Args& a) -> Reply { return goUpdateMods(textArg(a, 0)); }},
      {"goDeleteContent",
       {ParamType::Text, ParamType::Text, ParamType::Text},
       [](const Args& a) -> Reply { return goDeleteContent(textArg(a, 0), textArg(a, 1), textArg(a, 2)); }},
      // source; then the pack's SHA-1, optional
      {"goReadModpack",
       {ParamType::Text, ParamType::Text},
       nullptr,
       1,
       [](const Args& a, ReplyFn reply) {
         // The SHA-1 goes through optTextArg, so the page may omit it and pass only the source.
         goReadModpack(textArg(a, 0), optTextArg(a, 1), [reply](std::string r) { reply(r); });
       }},
      {"goInstallModpack", {ParamType::Text}, [](const Args& a) -> Reply { return goInstallModpack(textArg(a, 0)); }},
      {"goExportModpack", {ParamType::Text}, [](const Args& a) -> Reply { return goExportModpack(textArg(a, 0)); }},
      {"goCancelJob", {ParamType::Text}, [](const Args& a) -> Reply { return goCancelJob(textArg(a, 0)); }},
      {"goCancelSignIn", {}, [](const Args&) -> Reply { return goCancelSignIn(); }},
      {"goPickFile", {ParamType::Text}, [h](const Args& a) -> Reply { return goPickFile(*h, textArg(a, 0)); }},
      {"goListSavedModpacks", {}, [](const Args&) -> Reply { return goListSavedModpacks(); }},
      // name, offset, the piece in Base64, whether it is the last
      {"goSaveModpackPiece",
       {ParamType::Text, ParamType::Integer, ParamType::Text, ParamType::Integer},
       [](const Args& a) -> Reply {
         // The last Integer becomes a bool: any nonzero value marks the final piece of the file.
         return goSaveModpackPiece(textArg(a, 0), intArg(a, 1), textArg(a, 2), intArg(a, 3) != 0);
       }},
      {"goSaveWindowTheme", {ParamType::Text}, noResult([](const Args& a) { goSaveWindowTheme(textArg(a, 0)); })},
  };
}

// runApp calls this before deliverPage; BrowserHost collects each bound name into the list its
// injected bridge script turns into window functions.
void registerBindings(Host& host) {
  // Each Binding is moved into the host in table order; the temporary vector is left with
  // moved-from entries and then discarded.
  for (Binding& b : boundFunctions(host)) host.bind(std::move(b));
}

}  // namespace jev
