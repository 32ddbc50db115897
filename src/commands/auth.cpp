/*
 * Signs a user in and out and shows who is signed in, through requests to the service. Login takes
 * a token from standard input or from an approval in the browser; either way the token goes into
 * the client and through one last step that tries it, saves it and greets the user. Logout goes
 * the other way: it revokes the token, then removes the saved copy. The builders at the end tie
 * these functions to commands, and options live in an object shared by flags and run function.
 */
#include "commands/auth.hpp"

#include <algorithm>
#include <chrono>

#include "api/client.hpp"
#include "api/config.hpp"
#include "api/decode.hpp"
#include "api/endpoints.hpp"
#include "api/json.hpp"
#include "api/records.hpp"
#include "base/text.hpp"
#include "commands/json_flag.hpp"
#include "platform/browser.hpp"
#include "platform/system.hpp"
#include "ui/color.hpp"
#include "ui/display.hpp"

namespace brontavel {

namespace {

// The answer that opens a browser login: DeviceCode goes back with each poll, UserCode and URL are
// shown to the user, and the two numbers are seconds.
struct loginStart {
    std::string DeviceCode;
    std::string UserCode;
    std::string URL;
    int64_t ExpiresIn = 0;
    int64_t Interval = 0;
};

// Token is used only once Status is "approved".
struct loginPoll {
    std::string Status;
    std::string Token;
};

// Stops at the first field that fails, leaving the later ones at their defaults.
[[maybe_unused]] Outcome decodeFields(const Fields& f, loginStart& s) {
    if (auto r = f.text("deviceCode", s.DeviceCode); !r) return r;
    if (auto r = f.text("userCode", s.UserCode); !r) return r;
    if (auto r = f.text("url", s.URL); !r) return r;
    if (auto r = f.integer("expiresIn", s.ExpiresIn); !r) return r;
    return f.integer("interval", s.Interval);
}

[[maybe_unused]] Outcome decodeFields(const Fields& f, loginPoll& p) {
    if (auto r = f.text("status", p.Status); !r) return r;
    return f.text("token", p.Token);
}

void warn(Invocation& r, const std::string& text) {
    if (!text.empty()) r.io.err << yellow("Warning: ") << text << "\n";
}

// Proves the client's token with GET /v1/me, saves it and greets the user.
Outcome finishLogin(Invocation& r, client& c, TokenPlace place) {
    user me;
    // Comes before saving, so a token the service refuses is not written anywhere by this login.
    if (auto s = c.get(r.ctx, endpoints::me(), me); !s) return s;
    auto saved = saveConfig(c.api(), c.token(), r.credentials.get(), place);
    if (!saved) return fail(saved.error());
    warn(r, saved->warning);
    if (saved->movedFromFile)
        r.io.err << "The token is now kept in " << saved->store << ", no longer in the settings file\n";
    r.io.out << green("✓") << " Signed in as " << bold(shown(me.Login, r.io.outTerminal)) << "\n";
    return {};
}

Outcome loginWithToken(Invocation& r, client& c, TokenPlace place) {
    // Written to standard error to keep standard output for the result; a piped token gets no
    // prompt.
    if (r.io.inTerminal) r.io.err << "Paste your token (then Enter): " << std::flush;
    auto line = readAnswer(r.ctx, r.io, true);
    if (!line) return fail(line.error());
    // The outer result carries a read error, while an empty value inside it means that no token
    // came.
    if (!*line) return fail(errorf("no token on standard input"));
    c.setToken(std::string(trimSpace(**line)));
    return finishLogin(r, c, place);
}

// Prints the code and link before trying the browser, so the login can be finished even if none
// opens. Then polls until approval, an error or the deadline.
Outcome loginInBrowser(Invocation& r, client& c, bool launch, TokenPlace place) {
    std::string name = hostName();
    if (name.empty()) name = "this computer";
    Json body{{"client", trunc(name, 60)}};
    loginStart start;
    if (auto s = c.doRequest(r.ctx, "POST", endpoints::loginStart(), &body, &start); !s) return s;
    r.io.out << "Your code: " << bold(shown(start.UserCode, r.io.outTerminal)) << "\n";
    r.io.out << "Approve this computer at " << cyan(shown(start.URL, r.io.outTerminal)) << "\n";
    if (launch) openBrowser(start.URL);
    r.io.out << dim("Waiting for approval… (Ctrl+C to cancel)") << "\n" << std::flush;

    using namespace std::chrono;
    // The service's numbers are held to a day: beyond that the clock arithmetic would overflow.
    constexpr int64_t day = 24 * 60 * 60;
    // Zero or a negative number becomes 1 second, so the loop doesn't poll without a pause; 200000
    // is cut to 86400.
    auto wait = seconds(start.Interval > 0 ? std::min(start.Interval, day) : 1);
    auto deadline = steady_clock::now() + seconds(std::clamp(start.ExpiresIn, int64_t{0}, day));
    Json poll{{"deviceCode", start.DeviceCode}};
    // With an interval of 5 and a life of 12 seconds, polls fall at about 5, 10 and 12. Rounding
    // the remaining time up keeps the last sleep from ending just short of the deadline and
    // starting another round. A life of zero skips the loop.
    for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
        // The last poll comes at the deadline, however long the interval.
        if (auto s = r.ctx.sleepFor(std::min<milliseconds>(wait, ceil<milliseconds>(deadline - now))); !s) return s;
        // A new object each round, so nothing carries over from the previous answer.
        loginPoll answer;
        if (auto s = c.doRequest(r.ctx, "POST", endpoints::loginPoll(), &poll, &answer); !s) return s;
        if (answer.Status == "approved") {
            c.setToken(answer.Token);
            return finishLogin(r, c, place);
        }
    }
    return fail(errorf("the login expired before it was approved. Run brontavel login again"));
}

}  // namespace

Outcome runLogin(Invocation& r, const LoginOptions& o) {
    client c = r.newClient();
    TokenPlace place = o.insecureStorage ? TokenPlace::file : TokenPlace::store;
    return o.withToken ? loginWithToken(r, c, place) : loginInBrowser(r, c, !o.noBrowser, place);
}

// Revokes first and removes after: if the request fails with anything but a 401, the saved token
// stays and logout can be run again.
Outcome runLogout(Invocation& r) {
    client c = r.newClient();
    if (c.token().empty()) {
        // A locked store may still hold a token: that is not being signed out.
        if (c.storeRefusal()) return fail(*c.storeRefusal());
        r.io.out << "Not signed in.\n";
        return {};
    }
    // Removing the saved token would not clear the variable, so this stops before anything is
    // revoked.
    if (!getEnv("BRONTAVEL_TOKEN").empty())
        return fail(
            errorf("signed in with BRONTAVEL_TOKEN; unset it instead (the token stays valid until "
                   "revoked in Settings → Tokens)"));
    // A token the service no longer accepts is as good as revoked.
    if (auto s = c.doRequest(r.ctx, "DELETE", endpoints::currentToken());
        !s && !(s.error().kind == ErrorKind::api && s.error().status == 401))
        return s;
    if (auto removed = removeConfig(r.credentials.get()); !removed) return removed;
    r.io.out << green("✓") << " Signed out\n";
    return {};
}

Outcome runWhoami(Invocation& r, const WhoamiOptions& o) {
    client c = r.newClient();
    if (c.token().empty()) return fail(c.notSignedIn());
    user me;
    if (auto s = c.get(r.ctx, endpoints::me(), me); !s) return s;
    r.io.out << (o.json ? jsonDocument(encode(me)) : shown(me.Login, r.io.outTerminal) + "\n");
    return {};
}

Command loginCmd() {
    Command cmd{"login", "Sign in, by approving this computer in your browser", ArgRule::none()};
    cmd.longHelp =
        "Opens the dashboard to approve this computer, then saves a token for it.\n\n"
        "For CI, create a token in Settings → Tokens and either set BRONTAVEL_TOKEN or pipe it in:\n"
        "  brontavel login --with-token < token.txt";
    // Shared ownership keeps the options alive after this function returns: the run lambda reads
    // them later, once the flags are parsed.
    auto o = std::make_shared<LoginOptions>();
    cmd.flag(o, &LoginOptions::withToken, "with-token", 0,
             "read a token from standard input instead of using the browser");
    cmd.flag(o, &LoginOptions::noBrowser, "no-browser", 0, "print the approval link without opening a browser");
    cmd.flag(o, &LoginOptions::insecureStorage, "insecure-storage", 0,
             "save the token in the settings file instead of the system's credential store");
    cmd.run = [o](Invocation& r) { return runLogin(r, *o); };
    return cmd;
}

Command logoutCmd() {
    Command cmd{"logout", "Sign out and revoke this computer's token", ArgRule::none()};
    cmd.run = runLogout;
    return cmd;
}

Command whoamiCmd() {
    Command cmd{"whoami", "Show who you're signed in as", ArgRule::none()};
    auto o = std::make_shared<WhoamiOptions>();
    jsonFlag(cmd, o);
    cmd.run = [o](Invocation& r) { return runWhoami(r, *o); };
    return cmd;
}

}  // namespace brontavel
