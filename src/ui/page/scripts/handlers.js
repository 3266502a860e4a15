/* ===== the events the launcher pushes ===== */
// The whole list of what the launcher calls as `window.onXxx && window.onXxx(...)`.
// It sits in the last script, where every handler is declared, and so is in
// place long before the start-up calls that lead to most pushes.
Object.assign(window, {
  onLog,                    // every log line of the launcher
  onStatus,                 // the status line of a running job
  onProgress,               // a job's task: (pct, name, job)
  onDone,                   // a job ended: (job), or all jobs when none is named
  onOutcome,                // how an install, launch or resource download ended, just before its onDone
  onGameStarted,            // goStartGame: the game process runs
  onGameExit,               // the watched game process ended
  onGameOutput,             // lines the game printed: (job, lines)
  onVersions,               // goFetchVersions: the version manifest
  onVersionsError,          // goFetchVersions failed
  onSearchResults,          // goSearchModrinth / goSearchCurseForge
  onSearchError,
  onResourceVersions,       // goGetResourceVersions: a project's files
  onResourceVersionsError,
  onDeviceCode,             // goMicrosoftLogin: the code and address to show
  onLoginDone,              // goMicrosoftLogin ended, signed in or not
  onSignInExpired,          // a launch found the sign-in ended and could not renew it
  onModUpdates,             // goCheckModUpdates: the mods that have a newer file
  onTranslateResult,        // goTranslateModrinth: a project's Chinese description
  onTranslateError,
  onAccountChanged,         // the active account: switched, added, removed (no token)
});
