#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Daemon.h"
#include "RequestCheck.h"
#include "host/access/SelfSigned.h"

namespace {

using access_control::Accounts;
using access_control::Role;

std::string tokenIn(const std::string& body) {
    const std::string::size_type at = body.find("\"token\":\"");
    return at == std::string::npos ? "" : body.substr(at + 9, 64);
}

TEST_F(Daemon, EndsTheStreamsOfWhoMayNoLonger) {
    start();
    const std::string boss = as("administrator");
    const auto login = [this](const std::string& name) {
        const Answer answer = ask("POST", "/api/v1/login", "",
                                  R"({"name":")" + name + R"(","password":")" + kPassword + "\"}");
        const std::string cookie = answer.header("set-cookie");
        EXPECT_NE(cookie.find("; Path=/; HttpOnly; SameSite=Strict"), std::string::npos);
        return "Cookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
    };
    const auto token = [&](const std::string& name) {
        const Answer made = ask("POST", "/api/v1/tokens", boss,
                                R"({"name":")" + name + R"(","role":"viewer","days":1})");
        EXPECT_EQ(made.status, 201) << made.body;
        return "Authorization: Bearer " + tokenIn(made.body) + "\r\n";
    };
    const std::string otherLogin = login("viewer");
    const std::string viewer = login("viewer");
    EXPECT_NE(otherLogin, viewer) << "each login has a secret of its own";
    const std::string oper = login("operator");
    const std::string revoked = token("revoked");
    const std::string expires = token("expires");
    const struct {
        const char* what;
        const std::string& who;
        std::string method;
        std::string path;
        std::string headers;
        std::string body;
        std::string ended; ///< what its sender is told of it afterwards
    } rows[] = {
        {"logout", viewer, "POST", "/api/v1/logout", viewer, "", "null"},
        {"another password", otherLogin, "PUT", "/api/v1/users/viewer", boss,
         R"({"password":"a new password"})", R"("account")"},
        {"a lower role", oper, "PUT", "/api/v1/users/operator", boss, R"({"role":"monitor"})",
         R"("account")"},
        {"a token revoked", revoked, "DELETE", "/api/v1/tokens/revoked", boss, "", "null"},
        {"a token over", expires, "", "", "", "", "null"},
    };
    for (const auto& row : rows) {
        RawClient video(port);
        RawClient events(port);
        video.send(request("GET", "/video.mjpg", row.who));
        events.send(request("GET", "/api/v1/events", row.who));
        ASSERT_EQ(video.answer(false).status, 200) << row.what;
        ASSERT_EQ(events.answer(false).status, 200) << row.what;
        if (!row.method.empty()) {
            EXPECT_EQ(ask(row.method, row.path, row.headers, row.body).status, 200) << row.what;
        } else {
            std::string wrong;
            access_control::changeAccounts(
                users,
                [](Accounts& all, std::string&) {
                    for (access_control::Token& one : all.tokens) {
                        one.expires = 1;
                    }
                    return true;
                },
                wrong);
        }
        EXPECT_TRUE(endsSoon(video)) << row.what;
        EXPECT_TRUE(endsSoon(events)) << row.what;
        EXPECT_EQ(ask("GET", "/api/v1/camera", row.who).status, 401) << row.what;
        EXPECT_NE(ask("GET", "/api/v1/session", row.who).body.find("\"ended\":" + row.ended),
                  std::string::npos)
            << row.what;
    }
    // The administrator's own is untouched by all that.
    EXPECT_EQ(ask("GET", "/api/v1/users", boss).status, 200);
}

TEST_F(Daemon, ARequestIsMadeByWhoMayWhenItsBodyIsThere) {
    start();
    const std::string oper = as("operator");
    RawClient slow(port);
    const std::string body = R"({"value":61})";
    slow.send(request("PUT", "/api/v1/parameters/34",
                      oper + "Content-Length: " + std::to_string(body.size()) + "\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ask("POST", "/api/v1/logout", oper).status, 200);
    slow.send(body);
    EXPECT_EQ(slow.answer().status, 401);
    EXPECT_EQ(ask("GET", "/api/v1/parameters/34", as("viewer")).body.find(R"("value":61,)"),
              std::string::npos);
}

TEST_F(Daemon, ACookieThatIsOnlySentEncryptedSaysSoAndAPasswordInEveryRequestIsNone) {
    imgctld::ServiceOptions options;
    options.names.publicUrl = "https://camera.local/";
    start(true, http::Limits(), options);
    const std::string login = std::string(R"({"name":"viewer","password":")") + kPassword + "\"}";
    const std::string cookie = ask("POST", "/api/v1/login", "", login).header("set-cookie");
    EXPECT_EQ(cookie.compare(0, 14, "__Host-imgctl="), 0) << cookie;
    EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
    const std::string basic = "Authorization: Basic dmlld2VyOnRlbiBsZXR0ZXJz\r\n";
    const Answer answer = ask("GET", "/api/v1/camera", basic);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.header("www-authenticate"), "") << "no browser is to ask for one";
    // Who may not import is told so before he sends a megabyte.
    RawClient client(port);
    client.send(request("POST", "/api/v1/import",
                        as("viewer") + "Content-Type: application/vnd.imgctl.schemes\r\n"
                                       "Content-Length: 1000000\r\n"));
    EXPECT_EQ(client.answer().status, 403);
}

TEST_F(Daemon, LimitsStreamsSavesAndGuesses) {
    start();
    std::vector<std::unique_ptr<RawClient>> open;
    const auto status = [&](const char* path) {
        open.push_back(std::make_unique<RawClient>(port));
        open.back()->send(request("GET", path, as("operator")));
        return open.back()->answer(false).status;
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(status("/video.mjpg"), 200);
    }
    EXPECT_EQ(status("/video.mjpg"), 503);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(status("/api/v1/events"), 200);
    }
    EXPECT_EQ(status("/api/v1/events"), 429);
    EXPECT_EQ(ask("POST", "/api/v1/save", as("operator")).status, 200);
    EXPECT_EQ(ask("POST", "/api/v1/save", as("administrator")).status, 429);
    EXPECT_EQ(ask("PUT", "/api/v1/schemes/1", as("operator"), R"({"name":"Dusk"})").status, 429);

    std::string first;
    for (const char* name : {"viewer", "nobody", "viewer", "nobody", "viewer"}) {
        const Answer wrong = ask("POST", "/api/v1/login", "",
                                 std::string(R"({"name":")") + name + R"(","password":"x"})");
        EXPECT_EQ(wrong.status, 401);
        EXPECT_TRUE(first.empty() || wrong.body == first) << "an unknown name is told apart";
        first = wrong.body;
    }
    const std::string right = std::string(R"({"name":"viewer","password":")") + kPassword + "\"}";
    const Answer early = ask("POST", "/api/v1/login", "", right);
    EXPECT_EQ(early.status, 429);
    EXPECT_FALSE(early.header("retry-after").empty());
    EXPECT_EQ(ask("GET", "/api/v1/camera", "Authorization: Bearer x\r\n").status, 429);
}

TEST_F(Daemon, GivesEventsAgainToWhoWasAway) {
    start(false);
    RawClient first(port);
    first.send(request("GET", "/api/v1/events"));
    ASSERT_TRUE(first.readUntil("event: hello\nid: ", 5));
    const std::string hello = first.unread();
    const std::string::size_type at = hello.find("id: ") + 4;
    ASSERT_TRUE(first.readUntil("\n\n", 5));
    const std::string id = first.unread().substr(at, first.unread().find('\n', at) - at);
    EXPECT_EQ(ask("PUT", "/api/v1/parameters/34", "", R"({"value":61})").status, 200);
    EXPECT_TRUE(first.readUntil("event: change", 5));
    service->tick();
    EXPECT_TRUE(first.readUntil("event: time", 5)) << "who hears nothing else hears the time";
    const struct {
        std::string last;
        const char* expected;
    } rows[] = {
        {id, "event: change"},
        {"0000:1", "event: reset"},
        {id.substr(0, id.find(':')) + ":999999", "event: reset"},
        {"x", "event: reset"},
        {id.substr(0, id.find(':')) + ":-1", "event: reset"},
    };
    for (const auto& row : rows) {
        RawClient again(port);
        again.send(request("GET", "/api/v1/events", "Last-Event-ID: " + row.last + "\r\n"));
        EXPECT_TRUE(again.readUntil(row.expected, 5)) << row.last << "\n" << again.unread();
    }
}

TEST_F(Daemon, SeesTheUsersFileChangeAndNeverTakesABrokenOneForNobody) {
    start();
    const std::string boss = as("administrator");
    const auto replace = [this](const std::string& text) {
        std::ofstream(users + ".x") << text;
        chmod((users + ".x").c_str(), 0600);
        std::rename((users + ".x").c_str(), users.c_str());
        service->tick();
    };
    for (const char* text :
         {"", "imgctl-users 2\n", "imgctl-users 1\nuser x\n", "imgctl-users 1\n"}) {
        replace(text);
        EXPECT_EQ(ask("GET", "/api/v1/parameters").status, 401) << text;
        EXPECT_EQ(ask("GET", "/api/v1/users", boss).status, 200) << text;
    }
    std::remove(users.c_str());
    service->tick();
    EXPECT_EQ(ask("GET", "/api/v1/parameters").status, 401);
}

TEST(Access, KeepsTheLastAdministrator) {
    Accounts all;
    std::string why;
    EXPECT_FALSE(access_control::addUser(all, "v", Role::Viewer, "ten letters", why));
    ASSERT_TRUE(access_control::addUser(all, "a", Role::Administrator, "ten letters", why)) << why;
    EXPECT_FALSE(access_control::removeUser(all, "a", why));
    EXPECT_FALSE(access_control::setRole(all, "a", Role::Operator, why));
    EXPECT_FALSE(access_control::addUser(all, "b", Role::Viewer, "too short", why));
    EXPECT_FALSE(access_control::addUser(all, "b c", Role::Viewer, "ten letters", why));
    EXPECT_TRUE(access_control::passwordFits(&all.users[0], "ten letters"));
    EXPECT_FALSE(access_control::passwordFits(&all.users[0], std::string("ten letters\0x", 13)));
    all.users[0].hash[0] = '*';
    EXPECT_FALSE(access_control::passwordFits(&all.users[0], "ten letters"));
    ASSERT_TRUE(access_control::addUser(all, "o", Role::Operator, "ten letters", why)) << why;
    std::string secret;
    EXPECT_FALSE(access_control::addToken(all, "t", Role::Administrator, "o", 0, secret, why));
    ASSERT_TRUE(access_control::addToken(all, "t", Role::Operator, "o", 1, secret, why)) << why;
    const long long expires = all.tokens[0].expires;
    EXPECT_NE(access_control::tokenOf(all, secret, expires - 1), nullptr);
    EXPECT_EQ(access_control::tokenOf(all, secret, expires), nullptr);
    EXPECT_EQ(access_control::tokenOf(all, secret + "0", 0), nullptr);
    ASSERT_TRUE(access_control::removeUser(all, "o", why)) << why;
    EXPECT_TRUE(all.tokens.empty()) << "what somebody made goes with him";
    // Nobody can log in as "a" any more, so that the other is the last one.
    ASSERT_TRUE(access_control::addUser(all, "b", Role::Administrator, "ten letters", why)) << why;
    EXPECT_FALSE(access_control::removeUser(all, "b", why));
    EXPECT_FALSE(access_control::setRole(all, "b", Role::Viewer, why));
    EXPECT_TRUE(access_control::removeUser(all, "a", why)) << why;
}

TEST(Access, OnlyAPersonKeepsALoginInUse) {
    const struct {
        const char* method;
        const char* path;
        const char* active;
        bool person;
    } rows[] = {
        {"PUT", "/api/v1/parameters/34", "", true}, {"GET", "/", "", true},
        {"GET", "/api/v1/session", "1", true},      {"GET", "/api/v1/session", "0", false},
        {"GET", "/api/v1/session", "", false},      {"GET", "/api/v1/explain/34", "", false},
        {"GET", "/api/v1/parameters", "1", false},  {"HEAD", "/api/v1/camera", "", false},
    };
    for (const auto& row : rows) {
        http::Request request{};
        request.method = row.method;
        request.path = row.path;
        request.query = {{"lang", "0"}, {"active", row.active}};
        EXPECT_EQ(imgctld::showsAPerson(request), row.person) << row.path << row.active;
    }
}

TEST(Access, BelievesATrustedProxyAlone) {
    http::Request request{};
    request.headers = {{"x-forwarded-for", "6.6.6.6"}, {"x-forwarded-for", "7.7.7.7, 192.0.2.9"}};
    imgctld::OwnNames names;
    names.proxies = {"127.0.0.1"};
    for (const auto& [peer, expected] :
         {std::pair{"127.0.0.1", "192.0.2.9"}, {"10.0.0.1", "10.0.0.1"}}) {
        request.peer = peer;
        EXPECT_EQ(imgctld::clientAddress(request, names), expected);
    }
    EXPECT_EQ(http::limitKey("2001:db8:1:2:3::4"), http::limitKey("2001:db8:1:2::ffff"));
    EXPECT_EQ(imgctld::escaped("a\n\x1b[2J\xc2\x9b"), "a\\x0a\\x1b[2J\\xc2\\x9b");
}

TEST_F(Daemon, TheProgramRefusesWhatIsNotSafeAndSaysWhatToDo) {
    std::string wrong;
    std::string print;
    const std::string certificate = root + "/c.pem";
    const std::string key = root + "/k.pem";
    const std::string otherKey = root + "/k2.pem";
    ASSERT_TRUE(access_control::makeSelfSigned({"localhost"}, 10, certificate, key, print, wrong));
    ASSERT_TRUE(access_control::makeSelfSigned({"localhost"}, 10, root + "/c2.pem", otherKey, print,
                                               wrong));
    const auto withUsers = [](Accounts& all, std::string& why) {
        return access_control::addUser(all, "anna", Role::Administrator, kPassword, why);
    };
    ASSERT_TRUE(access_control::changeAccounts(root + "/good.cfg", withUsers, wrong));
    std::ofstream(root + "/broken.cfg") << "imgctl-users 1\nuser anna\n";
    std::ofstream(root + "/newer.cfg") << "imgctl-users 2\n";
    std::ofstream(root + "/nobody.cfg") << "imgctl-users 1\nuser anna viewer *\n";
    for (const char* name : {"/broken.cfg", "/newer.cfg", "/nobody.cfg"}) {
        chmod((root + name).c_str(), 0600);
    }
    std::ofstream(root + "/open.cfg") << "imgctl-users 1\n";
    chmod((root + "/open.cfg").c_str(), 0644);
    ASSERT_EQ(0, symlink("/nowhere/users.cfg", (root + "/link.cfg").c_str()));
    const std::string good = " --users " + root + "/good.cfg";
    const std::string tls = " --tls-cert " + certificate + " --tls-key ";
    const struct {
        std::string words;
        int status;
        const char* says;
    } rows[] = {
        {"--listen 0.0.0.0:0", 1, "imgctl user add"},
        {"--listen 0.0.0.0:0" + good, 1, "imgctl tls new"},
        {"--listen [::]:0 --no-login" + good, 1, "--no-login is for this machine alone"},
        {"--listen 127.0.0.1:0 --users " + root + "/broken.cfg", 1, "line 2"},
        {"--listen 127.0.0.1:0 --users " + root + "/newer.cfg", 1, "newer program"},
        {"--listen 127.0.0.1:0 --users " + root + "/nobody.cfg", 1, "no administrator"},
        {"--listen 127.0.0.1:0 --users " + root + "/open.cfg", 1, "chmod 600"},
        {"--listen 127.0.0.1:0 --users " + root + "/link.cfg", 1, "is a link to nothing"},
        {"--listen 127.0.0.1:0" + tls + otherKey, 1, "k2.pem"},
        {"--listen 127.0.0.1:0 --tls-cert " + certificate, 1, "belong together"},
        {"--listen 8080", 1, "ADDRESS:PORT"},
        {"--trusted-proxy example", 2, "an IP address"},
        {"--public-url cam.example", 2, "http://"},
    };
    for (const auto& row : rows) {
        std::string output;
        EXPECT_EQ(runProgram(IMGCTLD, "--device " + root + " " + row.words, output), row.status)
            << row.words << "\n"
            << output;
        EXPECT_NE(output.find(row.says), std::string::npos) << row.words << "\n" << output;
    }
    // As LoadCredential= hands a key over; what stands elsewhere must be nobody else's.
    const struct {
        unsigned int mode;
        std::string credentials;
        const char* says;
    } keys[] = {
        {0644, "/nowhere", "chmod 600"}, {0440, "/nowhere", "chmod 600"}, {0440, "", "chmod 600"},
        {0444, root, "chmod 600"},       {0440, root, "imgctl user add"},
    };
    for (const auto& row : keys) {
        chmod(key.c_str(), row.mode);
        std::string output;
        const std::string program = "env CREDENTIALS_DIRECTORY=" + row.credentials + " " IMGCTLD;
        EXPECT_EQ(
            runProgram(program, "--device " + root + tls + key + " --listen 0.0.0.0:0", output), 1);
        EXPECT_NE(output.find(row.says), std::string::npos) << row.mode << output;
    }
}

TEST_F(Daemon, TheCommandLineManagesWhoMay) {
    const struct {
        const char* words;
        const char* typed;
        int status;
        const char* says;
    } rows[] = {
        {"user add anna", "too short", 1, "10 characters"},
        {"user add anna --role viewer", "ten letters", 1, "must be an administrator"},
        {"user add anna", "ten letters", 0, ""},
        {"user add anna", "ten letters", 1, "already"},
        {"user add a/b", "ten letters", 1, "letters, digits"},
        {"user add otto --role operator", "ten letters", 0, ""},
        {"user role otto boss", "", 2, "administrator"},
        {"user role otto viewer", "", 0, ""},
        {"user list", "", 0, "anna administrator\notto viewer\n"},
        {"user remove anna", "", 1, "last administrator"},
        {"user password anna", "", 1, "10 characters"},
        {"user password anna", "other letters", 0, ""},
        {"user remove otto", "", 0, ""},
        {"token add t --days 0", "", 2, "--days"},
        {"token add t --role operator --days 3", "", 0, ""},
        {"token list", "", 0, "t operator until "},
        {"token revoke t", "", 0, ""},
        {"token revoke t", "", 1, "no token"},
        {"onvif add nvr --role administrator", "", 1, "viewer or an operator"},
        {"onvif add nvr --role operator", "", 0, ""},
        {"onvif list", "", 0, "nvr operator"},
        {"onvif remove nvr", "", 0, ""},
        {"onvif remove nvr", "", 1, "no ONVIF user"},
        {"user", "", 2, "--help"},
    };
    for (const auto& row : rows) {
        std::string output;
        const std::string words = std::string(row.words) + " --device " + root;
        EXPECT_EQ(runProgram(IMGCTL, words + " <<< \"" + row.typed + "\"", output), row.status)
            << row.words << "\n"
            << output;
        EXPECT_NE(output.find(row.says), std::string::npos) << row.words << "\n" << output;
    }
    Accounts all;
    std::string wrong;
    ASSERT_TRUE(access_control::readAccounts(users, all, wrong)) << wrong;
    ASSERT_EQ(all.users.size(), 1U);
    EXPECT_TRUE(access_control::passwordFits(&all.users[0], "other letters"));
}

} // namespace
