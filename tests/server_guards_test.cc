// The service's pure checks: settings, Host and Origin, content type, the
// bearer token, claims, page paths and export names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/claims.hh"
#include "server/serve/export_paths.hh"
#include "server/reply_mapping.hh"
#include "server/request_guards.hh"
#include "server/serve/serve_options.hh"
#include "server/page/static_files.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server {
namespace {

namespace fs = std::filesystem;
using tidemarrow::testing::TempDir;
using tidemarrow::testing::write_file;

// Exercises the service's request checks and settings as tables of input and expected output, with
// no server running. The settings tests go through parse, whose environment lookup answers from a
// map alone, so each case states the variables it depends on. The guard tests fill a ServeOptions
// by hand, derive a GuardPolicy from it and ask about single header values. The page path test
// builds a real folder tree, because links can only be followed on disk; the other tests work on
// values in memory. Nothing is shared between tests, so their order does not matter.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    // A name absent from the map gives nullopt, which keeps an unset variable distinct from one
    // set to an empty string.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The string views in args point at the caller's text, which must outlive the call. With env left
// out even HOME is unset, which is how BadFlagsAreNamed reaches the error about a missing data
// folder.
Result<ServeOptions> parse(std::vector<std::string_view> args, std::map<std::string, std::string> env = {}) {
  return parse_serve_options(args, env_of(std::move(env)));
}

// ---- settings ------------------------------------------------------------------

TEST(ServeOptionsTest, DefaultsListenOnLoopbackWithTheUsersDataFolder) {
  const Result<ServeOptions> o = parse({}, {{"HOME", "/home/ann"}});
  ASSERT_TRUE(o.ok()) << o.error_text();
  EXPECT_EQ(o->host, "127.0.0.1");
  EXPECT_EQ(o->port, 8080);
  EXPECT_EQ(o->data_dir, "/home/ann/.local/share/com.quenvoral.app");
  EXPECT_FALSE(o->uses_tls());
  EXPECT_EQ(o->page_dir, "");

  // XDG_DATA_HOME takes the place of $HOME/.local/share, and the app's folder name is added below
  // either one.
  EXPECT_EQ(parse({}, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}})->data_dir, "/data/com.quenvoral.app");
}

TEST(ServeOptionsTest, FlagsWinOverTheEnvironment) {
  // A flag's value may follow as the next argument or after an equals sign, and this list mixes
  // both forms. TIDEMARROW_DATA_DIR is set as well, so the data_dir check below shows which source
  // wins.
  const Result<ServeOptions> o =
      parse({"--host", "::1", "--port=9443", "--data-dir", "/srv/tm", "--tls-cert", "c.pem", "--tls-key=k.pem",
             "--page-dir", "web/dist", "--allow-host", "plan.example.org", "--allow-origin", "tidemarrow://app",
             "--allow-origin", "https://plan.example.org"},
            {{"TIDEMARROW_DATA_DIR", "/from/env"}});
  ASSERT_TRUE(o.ok()) << o.error_text();
  EXPECT_EQ(o->host, "::1");
  EXPECT_EQ(o->port, 9443);
  EXPECT_EQ(o->data_dir, "/srv/tm");
  EXPECT_TRUE(o->uses_tls());
  EXPECT_EQ(o->tls_key, "k.pem");
  EXPECT_EQ(o->page_dir, "web/dist");
  EXPECT_EQ(o->allowed_hosts, std::vector<std::string>{"plan.example.org"});
  // A repeated flag adds to the list instead of replacing the earlier value, and the order given
  // is kept.
  EXPECT_EQ(o->allowed_origins, (std::vector<std::string>{"tidemarrow://app", "https://plan.example.org"}));

  // Without the flag the variable decides. Its path is used as it stands, with no app folder
  // added, and HOME is not needed.
  EXPECT_EQ(parse({}, {{"TIDEMARROW_DATA_DIR", "/from/env"}})->data_dir, "/from/env");
}

TEST(ServeOptionsTest, ConnectionCapsComeFromTheEnvironment) {
  const Result<ServeOptions> defaults = parse({}, {{"HOME", "/home/ann"}});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->limits.total, 512u);
  EXPECT_EQ(defaults->limits.per_address, 32u);
  // This ties two defaults together: lowering the thread count to 32 or less, or raising the cap
  // to the thread count, fails here.
  EXPECT_LT(defaults->limits.per_address, defaults->threads) << "one address never holds every worker";

  const Result<ServeOptions> set = parse(
      {}, {{"HOME", "/home/ann"}, {"TIDEMARROW_MAX_CONNECTIONS", "90"}, {"TIDEMARROW_MAX_CONNECTIONS_PER_ADDRESS", "9"}});
  ASSERT_TRUE(set.ok()) << set.error_text();
  EXPECT_EQ(set->limits.total, 90u);
  EXPECT_EQ(set->limits.per_address, 9u);

  // The whole value has to be a number, so 12x is refused and not read as 12. Zero is refused too,
  // since it would admit nobody.
  for (const char* bad : {"0", "-1", "ten", "12x"}) {
    const Result<ServeOptions> refused = parse({}, {{"HOME", "/home/ann"}, {"TIDEMARROW_MAX_CONNECTIONS_PER_ADDRESS", bad}});
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error_text(), "TIDEMARROW_MAX_CONNECTIONS_PER_ADDRESS needs a whole number of at least 1");
  }
}

TEST(ServeOptionsTest, TrustedProxiesComeFromFlagsOrTheEnvironment) {
  // HOME goes into each parse of this test because a missing data folder is an error of its own
  // and would hide the result under test.
  const std::pair<std::string, std::string> home = {"HOME", "/home/ann"};
  EXPECT_TRUE(parse({}, {home})->trusted_proxies.empty());
  struct Case {
    const char* what;
    // Owned strings, because parse takes views: those built in the loop below point into this
    // table.
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::vector<std::string> proxies;  // canonical
  };
  const std::vector<Case> cases = {
      {"the environment, with commas", {}, "127.0.0.1, ::ffff:10.0.0.2,2001:DB8::0:1", {"127.0.0.1", "10.0.0.2", "2001:db8::1"}},
      {"flags", {"--trusted-proxy", "127.0.0.1", "--trusted-proxy=::1"}, std::nullopt, {"127.0.0.1", "::1"}},
      {"flags replace the environment", {"--trusted-proxy", "10.0.0.3"}, "127.0.0.1", {"10.0.0.3"}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = {home};
    if (c.env) env.emplace("TIDEMARROW_TRUSTED_PROXIES", *c.env);
    const Result<ServeOptions> o = parse(std::vector<std::string_view>(c.args.begin(), c.args.end()), env);
    ASSERT_TRUE(o.ok()) << c.what << ": " << o.error_text();
    EXPECT_EQ(o->trusted_proxies, c.proxies) << c.what;
  }
  const Result<ServeOptions> bad_env = parse({}, {home, {"TIDEMARROW_TRUSTED_PROXIES", "127.0.0.1,proxy.example"}});
  ASSERT_FALSE(bad_env.ok());
  EXPECT_EQ(bad_env.error_text(), "TIDEMARROW_TRUSTED_PROXIES needs IP addresses, not \"proxy.example\"");
  const Result<ServeOptions> bad_flag = parse({"--trusted-proxy", "10.0.0.0/8"}, {home});
  ASSERT_FALSE(bad_flag.ok());
  EXPECT_EQ(bad_flag.error_text(), "--trusted-proxy needs IP addresses, not \"10.0.0.0/8\"");
}

TEST(ServeOptionsTest, TheDatabaseCacheCapComesFromTheEnvironment) {
  EXPECT_EQ(parse({}, {{"HOME", "/home/ann"}})->db_cache_kib, 2048u);
  EXPECT_EQ(parse({}, {{"HOME", "/home/ann"}, {"TIDEMARROW_DB_CACHE_KIB", "8192"}})->db_cache_kib, 8192u);
  // There are two texts for two kinds of refusal. 4194305 is a readable number one past the top
  // (4194304 KiB is 4 GiB), so its message gives the range. 99999999999999999999 does not fit in
  // 64 bits and gets the same text as input that is no whole number, such as 1e6.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"0", "TIDEMARROW_DB_CACHE_KIB needs a whole number of at least 1"},
      {"-5", "TIDEMARROW_DB_CACHE_KIB needs a whole number of at least 1"},
      {"1e6", "TIDEMARROW_DB_CACHE_KIB needs a whole number of at least 1"},
      {"4194305", "TIDEMARROW_DB_CACHE_KIB needs a whole number from 1 to 4194304"},
      {"99999999999999999999", "TIDEMARROW_DB_CACHE_KIB needs a whole number of at least 1"},
  };
  for (const auto& [value, text] : refused) {
    const Result<ServeOptions> o = parse({}, {{"HOME", "/home/ann"}, {"TIDEMARROW_DB_CACHE_KIB", value}});
    ASSERT_FALSE(o.ok()) << value;
    EXPECT_EQ(o.error_text(), text);
  }
}

TEST(ServeOptionsTest, BadFlagsAreNamed) {
  // 65536 is one past the highest port, while 0 is inside the range. An empty value after the
  // equals sign counts as missing, so --host= is refused in the same words as a trailing --port.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
      {{"--port", "http"}, "--port needs a number from 0 to 65535"},
      {{"--port", "65536"}, "--port needs a number from 0 to 65535"},
      {{"--port"}, "--port needs a value"},
      {{"--host="}, "--host needs a value"},
      {{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--verbose"}, "unknown option --verbose"},
  };
  for (const auto& [args, text] : cases) {
    const Result<ServeOptions> o = parse(args, {{"HOME", "/h"}});
    ASSERT_FALSE(o.ok()) << text;
    EXPECT_EQ(o.error_text(), text);
  }
  // With no flag, no variable and no HOME there is nothing to derive a folder from, and the parse
  // fails instead of picking one.
  EXPECT_EQ(parse({}).error_text(), "no data folder: set TIDEMARROW_DATA_DIR or pass --data-dir");
}

// ---- Host and Origin -------------------------------------------------------------

TEST(HostGuardTest, HostHeadersAreReadStrictly) {
  // nullopt means the header cannot be read as a host. The port is dropped from the result but
  // must still be digits: localhost:80x is refused, not cut down to localhost. An IPv6 address
  // keeps its brackets, so [::1]:8443 gives [::1], and brackets around a name are refused. Blanks
  // are trimmed at the ends only.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"localhost", "localhost"},
      {"LocalHost:8080", "localhost"},
      {"127.0.0.1:1", "127.0.0.1"},
      {"[::1]:8443", "[::1]"},
      {"[::1]", "[::1]"},
      {" plan.example.org ", "plan.example.org"},
      {"", std::nullopt},
      {":8080", std::nullopt},
      {"localhost:", std::nullopt},
      {"localhost:80x", std::nullopt},
      {"localhost:80:80", std::nullopt},
      {"user@localhost", std::nullopt},
      {"[::1", std::nullopt},
      {"[evil.example]", std::nullopt},
      {"local host", std::nullopt},
  };
  for (const auto& [header, name] : cases) EXPECT_EQ(host_name_of(header), name) << header;
}

TEST(HostGuardTest, OnlyLoopbackTheBoundAddressAndConfiguredNamesPass) {
  ServeOptions options;
  options.host = "192.0.2.10";
  options.allowed_hosts = {"Plan.Example.org"};
  const GuardPolicy policy = guard_policy_for(options);
  for (const std::string ok : {"localhost:8080", "127.0.0.1", "[::1]:8080", "192.0.2.10:8080", "plan.example.org"}) {
    EXPECT_TRUE(host_allowed(policy, ok)) << ok;
  }
  for (const std::string bad : {"evil.example", "192.0.2.11", "plan.example.org.evil.example", "", "[::2]"}) {
    EXPECT_FALSE(host_allowed(policy, bad)) << bad;
  }

  // A wildcard bind adds no name of its own.
  options.host = "0.0.0.0";
  EXPECT_FALSE(host_allowed(guard_policy_for(options), "0.0.0.0"));
  options.host = "::1";
  const std::vector<std::string> hosts = guard_policy_for(options).allowed_hosts;
  // The bound address ::1 is listed in the bracketed form a Host header uses. That form is already
  // there as a loopback name, so it must not be added twice.
  EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "[::1]"), 1);
}

TEST(OriginGuardTest, SameOriginAndConfiguredOriginsOnly) {
  ServeOptions options;
  options.allowed_origins = {"Tidemarrow://App/"};
  const GuardPolicy policy = guard_policy_for(options);
  const std::string host = "127.0.0.1:8080";
  struct Case {
    // nullopt stands for a request without the header, which is judged None; a header that is
    // present but empty is Refused.
    std::optional<std::string> origin;
    OriginVerdict verdict;
  };
  // Same origin needs scheme, host and port to agree with the service's own. The https, localhost
  // and 8081 cases each differ in just one of the three. Browsers send the word null for an opaque
  // origin, and it matches nothing.
  const std::vector<Case> cases = {
      {std::nullopt, OriginVerdict::None},
      {"http://127.0.0.1:8080", OriginVerdict::SameOrigin},
      {"HTTP://127.0.0.1:8080", OriginVerdict::SameOrigin},
      {"tidemarrow://app", OriginVerdict::AllowedCross},
      {"https://127.0.0.1:8080", OriginVerdict::Refused},
      {"http://localhost:8080", OriginVerdict::Refused},
      {"http://127.0.0.1:8081", OriginVerdict::Refused},
      {"null", OriginVerdict::Refused},
      {"", OriginVerdict::Refused},
      {"https://evil.example", OriginVerdict::Refused},
  };
  for (const Case& c : cases) {
    // The view points into the case's string, which outlives the call, and a missing origin stays
    // missing instead of turning into an empty one.
    const std::optional<std::string_view> origin =
        c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt;
    EXPECT_EQ(judge_origin(policy, origin, host), c.verdict) << c.origin.value_or("(none)");
  }
  options.tls_cert = "c.pem";
  options.tls_key = "k.pem";
  // With a certificate and key set the service's own scheme is https, so the origin refused in the
  // table above is now its own.
  EXPECT_EQ(judge_origin(guard_policy_for(options), "https://127.0.0.1:8080", host), OriginVerdict::SameOrigin);
}

TEST(RequestFormTest, ContentTypeAndBearerToken) {
  for (const std::string ok : {"application/json", "Application/JSON", "application/json; charset=utf-8",
                               " application/json ;charset=UTF-8"}) {
    EXPECT_TRUE(is_json_content_type(ok)) << ok;
  }
  // application/json5 starts with the right type and the multipart value contains it in a
  // parameter, so neither a prefix match nor a search would do.
  for (const std::string bad : {"", "text/plain", "application/json5", "application/x-www-form-urlencoded",
                                "multipart/form-data; boundary=application/json"}) {
    EXPECT_FALSE(is_json_content_type(bad)) << bad;
  }

  EXPECT_EQ(bearer_token("Bearer abc"), "abc");
  EXPECT_EQ(bearer_token("bearer  abc "), "abc");
  EXPECT_EQ(bearer_token("Bearer"), std::nullopt);
  // A scheme with only blanks after it gives nullopt, not an empty token, so callers have a single
  // case for no token.
  EXPECT_EQ(bearer_token("Bearer   "), std::nullopt);
  EXPECT_EQ(bearer_token("Basic abc"), std::nullopt);
  EXPECT_EQ(bearer_token("abc"), std::nullopt);
}

TEST(ReplyMappingTest, ResultsAndErrorsBecomeJsonBodies) {
  // The command's result is already JSON text and goes under ok as it stands, without being quoted
  // again.
  const HttpReply ok = reply_for(dispatch::Reply(dispatch::JsonText{"[1,{\"a\":null}]"}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body(), "{\"ok\":[1,{\"a\":null}]}");
  const HttpReply failed = reply_for(dispatch::Reply(make_error("Say \"no\"\nplease")));
  // A command's own error is still status 200, since the request was served. error_reply takes a
  // status for requests refused before that; both share the one body shape.
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(failed.body(), "{\"error\":\"Say \\\"no\\\"\\nplease\"}");
  EXPECT_EQ(error_reply(401, "Not signed in").body(), "{\"error\":\"Not signed in\"}");
}

// ---- claims ----------------------------------------------------------------------

TEST(ClaimsTest, ActorArgumentsMustNameTheActingPerson) {
  dispatch::Context ctx;
  ctx.session = dispatch::Session::service_token("person-ann");
  struct Case {
    const char* args;
    bool allowed;
  };
  // A key that holds a non-empty string must equal the session's person exactly. Missing, null and
  // empty values name nobody and pass. The last case shows that one matching key does not cover
  // another, and that letter case counts.
  const std::vector<Case> cases = {
      {R"({})", true},
      {R"({"byAssigneeId":"person-ann"})", true},
      {R"({"viewerId":"person-ann","authorId":"person-ann"})", true},
      {R"({"authorId":null})", true},
      {R"({"byAssigneeId":""})", true},
      {R"({"byAssigneeId":5})", true},  // left to the argument decoder
      {R"({"byAssigneeId":"person-bob"})", false},
      {R"({"viewerId":"person-bob"})", false},
      {R"({"authorId":"asana:123"})", false},
      {R"({"byAssigneeId":"person-ann","viewerId":"PERSON-ANN"})", false},
  };
  for (const Case& c : cases) {
    const Status status = check_actor_claims(dispatch::Arguments::from_text(c.args), ctx);
    EXPECT_EQ(status.ok(), c.allowed) << c.args;
    if (!status.ok()) {
      EXPECT_EQ(status.error_text(), "You can only act as yourself");
    }
  }
}

// ---- page files and exports --------------------------------------------------------

TEST(PageFilesTest, PathsResolveInsideThePageFolderOnly) {
  TempDir dir;
  const fs::path page = dir / "page";
  fs::create_directories(page / "assets" / "fonts");
  write_file(page / "index.html", "i");
  write_file(page / "assets" / "app.js", "a");
  write_file(page / "assets" / "fonts" / "index.html", "f");
  // This lies beside the page folder, where /../outside.txt and the escape.txt link would lead if
  // they were followed.
  write_file(dir / "outside.txt", "o");
  fs::create_symlink(dir / "outside.txt", page / "assets" / "escape.txt");
  fs::create_symlink(page / "assets" / "app.js", page / "alias.js");
  // The temporary folder's own path may contain links. Resolved files come back with links
  // followed, so the expected paths must start from the canonical root.
  const fs::path root = fs::canonical(page);

  // The result is the real file, so /alias.js gives assets/app.js. A doubled slash is tolerated,
  // but dot segments are refused even where they would stay inside, as in /assets/../index.html. A
  // path must begin with a slash.
  const std::vector<std::pair<std::string, std::optional<fs::path>>> cases = {
      {"/", root / "index.html"},
      {"/assets/app.js", root / "assets" / "app.js"},
      {"/assets//app.js", root / "assets" / "app.js"},
      {"/assets/fonts", root / "assets" / "fonts" / "index.html"},
      {"/alias.js", root / "assets" / "app.js"},  // a link that stays inside
      {"/assets", std::nullopt},                  // a folder without index.html
      {"/../outside.txt", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/./index.html", std::nullopt},
      {"/assets\\..\\index.html", std::nullopt},
      {std::string("/index.html\0x", 13), std::nullopt},
      {"/assets/escape.txt", std::nullopt},
      {"/missing.js", std::nullopt},
      {"index.html", std::nullopt},
  };
  // The zero-byte case is built with its length, 13, to keep the zero and the x after it; as a
  // plain literal it would end after the 11 characters of /index.html and resolve.
  for (const auto& [path, file] : cases) EXPECT_EQ(resolve_page_file(root, path), file) << path;
}

TEST(PageFilesTest, ContentTypesFollowTheExtension) {
  // The extension is matched without regard to case, and a missing or unknown one falls back to
  // the generic binary type. The service also sends nosniff, under which browsers reject a script
  // whose type is wrong.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "text/html; charset=utf-8"}, {"app.JS", "text/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},      {"logo.svg", "image/svg+xml"},
      {"f.woff2", "font/woff2"},                  {"photo.jpeg", "image/jpeg"},
      {"data.bin", "application/octet-stream"},  {"README", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type_for(name), type) << name;
}

TEST(ExportPathTest, AStandaloneServiceExportsOnlyIntoItsExportsFolder) {
  const fs::path exports = exports_folder_for("/srv/tm");
  EXPECT_EQ(exports, fs::path("/srv/tm/exports"));
  // Blanks and letters outside ASCII are allowed in a name, which is used unchanged below the
  // exports folder.
  for (const std::string ok : {"tidemarrow.db", "backup 2026-01-01.db", "ünïcode.db"}) {
    const Result<fs::path> path = standalone_export_path(exports, ok);
    ASSERT_TRUE(path.ok()) << ok;
    EXPECT_EQ(*path, exports / ok);
  }
  // An export name must be one plain file name: no separator of either kind, no leading dot, no
  // zero byte or line break. 256 characters is one more than the 255 bytes that common Linux file
  // systems take.
  const std::vector<std::string> refused = {"",           ".",        "..",
                                            "../tidemarrow.db", "/etc/passwd", "sub/file.db",
                                            "a\\b.db",      ".hidden.db", std::string("a\0b", 3),
                                            "line\nbreak.db", std::string(256, 'x')};
  for (const std::string& bad : refused) {
    const Result<fs::path> path = standalone_export_path(exports, bad);
    ASSERT_FALSE(path.ok()) << bad;
    EXPECT_EQ(path.error_text(), kExportNameRefusedText);
  }
}

}  // namespace
}  // namespace tidemarrow::server
