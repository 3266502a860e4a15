// The account kept in the settings, and the edits that change it: a Microsoft
// sign-in, offline play, a sign-out and a renewal before a launch. Each is a
// plain function over the settings' six account fields; saving them is the
// caller's, and a failed save is told to the player, never dropped.
#pragma once

#include <cstdint>
#include <string>

#include "core/auth.h"
#include "core/settings.h"

namespace jev {

// The account fields of `s`, as a renewal reads and writes them.
StoredSignIn storedSignIn(const Settings& s);

// A Microsoft sign-in that ended at `now` (Unix seconds): its player, its
// tokens, and when its game token ends (0 when the services did not say),
// so that a launch can renew it in time.
void accountSignedIn(Settings& s, const MicrosoftLoginResult& r, int64_t now);

// Offline play as `playerName`, with that name's offline UUID; any Microsoft
// tokens are dropped (their expiry stays: it means nothing without them).
void accountOffline(Settings& s, const std::string& playerName);

// Signed out of Microsoft: offline under the same player name, without UUID
// or tokens.
void accountSignedOut(Settings& s);

// A renewal made for a launch from the sign-in whose refresh token was
// `oldRefreshToken`. It lands only over that same sign-in: when a sign-out or
// a new sign-in came meanwhile, `s` stays as it is and the answer is false.
bool accountRenewed(Settings& s, const StoredSignIn& renewed, const std::string& oldRefreshToken);

}  // namespace jev
