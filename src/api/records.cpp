/*
 * Maps the service's JSON records to structs and back. Each decodeFields overload pairs JSON names
 * with members and hands the outcomes to one helper that picks the error to report; the encode
 * overloads write JSON, with null standing for an absent value. The two directions are not mirror
 * images: addresses gain a scheme on the way out, and log records change some of their names. The
 * instantiations at the end provide decodeAnswer for the listed types.
 */
#include "api/records.hpp"

#include "api/decode.hpp"
#include "api/json.hpp"

namespace brontavel {

namespace {

// The first failure among the steps, in their order.
template <class... Steps>
Outcome all(Steps&&... steps) {
    // The calls that produce the steps are arguments, so they have all run before this body
    // starts, in an order the language leaves open. Only the choice of error follows the list: if
    // the second and fourth steps failed, the second's error is returned. After a failure, don't
    // count on the later fields being untouched.
    Outcome result;
    ((result = result ? steps : result), ...);
    return result;
}

// Only a missing value becomes null: an optional that holds 0 or "" is written as 0 or "".
template <class T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Time{} doubles as the mark for "not sent", so a record that really carried that instant would
// come out as null too.
Json timeOrNull(Time t) { return t == Time{} ? Json(nullptr) : Json(formatRfc3339(t)); }

}  // namespace

std::string webAddress(std::string_view host) { return host.empty() ? "" : "https://" + std::string(host); }

// DurationMs and ErrorMessage are optionals, which lets encode tell a missing value from a zero or
// an empty text. URL gets no scheme here; encode adds it.
Outcome decodeFields(const Fields& f, deployment& d) {
    return all(f.text("id", d.ID), f.text("shortId", d.ShortID), f.text("target", d.Target), f.text("status", d.Status),
               f.text("branch", d.Branch), f.text("commitSha", d.CommitSha), f.text("commitMessage", d.CommitMessage),
               f.time("createdAt", d.CreatedAt), f.integer("durationMs", d.DurationMs), f.text("url", d.URL),
               f.text("errorMessage", d.ErrorMessage), f.text("projectSlug", d.ProjectSlug));
}

Outcome decodeFields(const Fields& f, project& p) {
    return all(f.text("slug", p.Slug), f.text("repo", p.Repo), f.text("framework", p.Framework),
               f.text("outputType", p.OutputType), f.text("productionBranch", p.ProductionBranch),
               f.text("productionUrl", p.ProductionURL), f.text("rootDirectory", p.RootDirectory),
               f.flag("live", p.Live), f.record("latestDeployment", p.Latest));
}

Outcome decodeFields(const Fields& f, user& u) { return all(f.text("login", u.Login), f.text("name", u.Name)); }

Outcome decodeFields(const Fields& f, envVar& v) {
    return all(f.text("key", v.Key), f.text("value", v.Value), f.flag("production", v.Production),
               f.flag("preview", v.Preview));
}

Outcome decodeFields(const Fields& f, runtimeInfo& r) {
    return all(f.text("runtime", r.Runtime), f.integer("cpuMillis", r.CPUMillis), f.integer("memoryMB", r.MemoryMB),
               f.flag("paused", r.Paused), f.text("status", r.Status), f.text("detail", r.Detail));
}

// The id is text here but an integer in logLine, and both encoders pass it on as it is, so the
// printed records carry either JSON type.
Outcome decodeFields(const Fields& f, runtimeLog& l) {
    return all(f.text("id", l.ID), f.time("at", l.At), f.text("kind", l.Kind), f.text("severity", l.Severity),
               f.text("text", l.Text), f.text("deployment", l.Deployment));
}

Outcome decodeFields(const Fields& f, logLine& l) {
    return all(f.integer("id", l.ID), f.time("at", l.At), f.text("line", l.Line));
}

Outcome decodeFields(const Fields& f, detection& d) {
    return all(f.text("frameworkVersion", d.FrameworkVersion), f.text("framework", d.Framework),
               f.text("outputType", d.OutputType));
}

Outcome decodeFields(const Fields& f, uploadResp& u) {
    return all(f.text("id", u.ID), f.text("url", u.URL), f.time("expiresAt", u.ExpiresAt),
               f.record("detection", u.Detection));
}

// Uses the same four names as the matching decodeFields, so keep the two in step when a field is
// added or renamed.
Json encode(const envVar& v) {
    return Json{{"key", v.Key}, {"value", v.Value}, {"production", v.Production}, {"preview", v.Preview}};
}

Json encode(const deployment& d) {
    return Json{{"id", d.ID},
                {"shortId", d.ShortID},
                {"target", d.Target},
                {"status", d.Status},
                {"branch", d.Branch},
                {"commitSha", d.CommitSha},
                {"commitMessage", d.CommitMessage},
                {"createdAt", timeOrNull(d.CreatedAt)},
                {"durationMs", orNull(d.DurationMs)},
                {"url", webAddress(d.URL)},
                {"errorMessage", orNull(d.ErrorMessage)},
                {"projectSlug", d.ProjectSlug}};
}

// The nested deployment goes through its own encoder and so gets the same nulls and full address
// as one written alone.
Json encode(const project& p) {
    return Json{{"slug", p.Slug},
                {"repo", p.Repo},
                {"framework", p.Framework},
                {"outputType", p.OutputType},
                {"productionBranch", p.ProductionBranch},
                {"productionUrl", webAddress(p.ProductionURL)},
                {"rootDirectory", p.RootDirectory},
                {"live", p.Live},
                {"latestDeployment", p.Latest ? encode(*p.Latest) : Json(nullptr)}};
}

Json encode(const user& u) { return Json{{"login", u.Login}, {"name", orNull(u.Name)}}; }

// The names differ from the decoded ones: at, kind and severity become time, stream and level. An
// empty kind or severity turns into null, while an empty text stays "".
Json encode(const runtimeLog& l) {
    auto textOrNull = [](const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); };
    return Json{{"time", timeOrNull(l.At)},
                {"deployment", l.Deployment},
                {"stream", textOrNull(l.Kind)},
                {"level", textOrNull(l.Severity)},
                {"text", l.Text},
                {"id", l.ID}};
}

// Gives the same six names as a runtimeLog, so one reader can take both. A logLine holds no
// deployment, stream or level: the caller passes the first, and the other two are fixed.
Json encode(const logLine& l, std::string_view deployment) {
    return Json{{"time", timeOrNull(l.At)}, {"deployment", deployment}, {"stream", "build"},
                {"level", nullptr},         {"text", l.Line},           {"id", l.ID}};
}

// Each of these pairs with an extern template declaration in records.hpp, which keeps includers
// from instantiating the function themselves; a type declared there but dropped here can fail to
// link. detection has no entry of its own, as it arrives inside uploadResp.
template Outcome decodeAnswer(std::string_view, deployment&);
template Outcome decodeAnswer(std::string_view, std::vector<deployment>&);
template Outcome decodeAnswer(std::string_view, project&);
template Outcome decodeAnswer(std::string_view, std::vector<project>&);
template Outcome decodeAnswer(std::string_view, user&);
template Outcome decodeAnswer(std::string_view, std::vector<envVar>&);
template Outcome decodeAnswer(std::string_view, runtimeInfo&);
template Outcome decodeAnswer(std::string_view, std::vector<runtimeLog>&);
template Outcome decodeAnswer(std::string_view, std::vector<logLine>&);
template Outcome decodeAnswer(std::string_view, uploadResp&);

}  // namespace brontavel
