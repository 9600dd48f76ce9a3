#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva::test {

/// A daemon that has no owner yet.
class Identity : public testing::Test {
protected:
    static std::string auth(std::string_view rest) { return fmt::format("/api/v1/auth/{}", rest); }

    Json set_up(const Json& body = Json::object()) const { return daemon.post(auth("setup"), body).json; }
    Json status() const { return daemon.get(auth("status"), no_token).json; }

    /// Yields the user's fingerprint.
    std::string register_user(std::string_view nickname) const {
        return daemon.post(auth("users"), {{"nickname", nickname}}).json.at("user").at("fingerprint");
    }

    Reply activate(const std::string& fingerprint) const {
        return daemon.post(auth("users/activate"), {{"fingerprint", fingerprint}}, no_token);
    }

    /// Yields the token of a new device, approved by `approver` through `through`.
    static std::string pair_through(const Daemon& through, std::string_view name,
                                    const Token& approver = {}) {
        const std::string code =
            through.post(auth("pair/request"), {{"device_name", name}}, no_token).json.at("pairing_code");
        EXPECT_EQ(through.post(auth("pair/approve"), {{"code", code}}, approver).status, 200);
        return through.get(auth("pair/status/" + code), no_token).json.at("device_token");
    }
    std::string pair(std::string_view name, const Token& approver = {}) const {
        return pair_through(daemon, name, approver);
    }

    /// What `request` gets when a page of `origin` sends it; with none where `origin` is empty.
    Reply send_from(std::string_view origin, ClientRequest request) const {
        if (!origin.empty()) request.headers.add("origin", std::string(origin));
        return daemon.send(std::move(request));
    }

    /// The refusal of a page of another site.
    static Json foreign_origin_refusal() {
        return {{"error", "FOREIGN_ORIGIN"},
                {"message", "una página de otro sitio no puede hacer esta petición"}};
    }

    /// What the asker of `code` learns of it.
    Reply poll(const std::string& code) const { return daemon.get(auth("pair/status/" + code), no_token); }

    /// That the request of `repeat` took the place of that of `first`, whose code nobody can collect now.
    void expect_only_the_repeat_waits(const std::string& first, const std::string& repeat) const {
        EXPECT_NE(repeat, first);
        const Json pending = daemon.get(auth("pair/pending")).json["pending"];
        ASSERT_EQ(pending.size(), 1) << "a repeat takes the place of the request that waits";
        EXPECT_EQ(pending[0]["code"], repeat);
        EXPECT_EQ(poll(first).json["error"], "PAIRING_CODE_NOT_FOUND");
    }

    /// 200 for a known caller, 403 for a guest and 401 for one that was revoked.
    static int standing_on(const Daemon& on, const Token& token) {
        return on.get("/api/v1/proposals", token).status;
    }
    int standing(const Token& token) const { return standing_on(daemon, token); }

    /// Each token's standing, as `expected` gives it, on this daemon and on `other`.
    void expect_standings_here_and_on(const Daemon& other,
                                      const std::vector<std::pair<std::string, int>>& expected) const {
        for (const Daemon* each : {&daemon, &other}) {
            for (const auto& [token, status] : expected)
                EXPECT_EQ(standing_on(*each, token), status) << each->port();
        }
    }

    Daemon daemon;
};

}  // namespace orva::test
