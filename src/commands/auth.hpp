/*
 * Pairs signing in, signing out and asking who is signed in with a function doing the work and one
 * building its Command.
 */
#pragma once
// Signing in and out.
#include "cli/command.hpp"

namespace brontavel {

struct LoginOptions {
    bool withToken = false;
    bool noBrowser = false;
    bool insecureStorage = false;
};

Outcome runLogin(Invocation& r, const LoginOptions& o);
Outcome runLogout(Invocation& r);
Outcome runWhoami(Invocation& r);

Command loginCmd();
Command logoutCmd();
Command whoamiCmd();

}  // namespace brontavel
